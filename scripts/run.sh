#!/usr/bin/env bash
# Starts quelna.exe under Wine: on the desktop when there is one, otherwise on the project's
# own virtual display. The settings file lands in BUILD/run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
export WINEPREFIX="$build/run/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$build/run"
cd "$build/run"
if [ -n "${DISPLAY:-}" ]; then
    exec wine "$build/quelna.exe"
fi
"$here/wine-env.sh" start "$build/run/wine"
trap '"$here/wine-env.sh" stop "$build/run/wine"' EXIT
display=$(cat "$build/run/wine/display")
echo "No desktop: running on the virtual display $display; stop with Ctrl+C."
WINEPREFIX="$build/run/wine/prefix" DISPLAY=$display wine "$build/quelna.exe"
