#!/usr/bin/env bash
# Starts quelna.exe under Wine: on the desktop when there is one, otherwise on the project's
# own virtual display. The settings file lands in BUILD/run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
export WINEPREFIX="$build/wine/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$build/run"
cd "$build/run"
if [ -n "${DISPLAY:-}" ]; then
    exec wine "$build/quelna.exe"
fi
here=$(cd "$(dirname "$0")" && pwd)
"$here/wine-env.sh" start "$build/wine"
trap '"$here/wine-env.sh" stop "$build/wine"' EXIT
echo "No desktop: running on the virtual display $(cat "$build/wine/display"); stop with Ctrl+C."
DISPLAY=$(cat "$build/wine/display") wine "$build/quelna.exe"
