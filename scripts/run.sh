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
# The display and Quelna get sessions of their own, so that Ctrl+C reaches only this script,
# which then closes Quelna as its close box does: it writes opt.dat before it ends.
setsid --wait "$here/wine-env.sh" start "$build/run/wine"
export WINEPREFIX="$build/run/wine/prefix"
DISPLAY=$(cat "$build/run/wine/display")
export DISPLAY
quelna=""
stop_all() {
    trap - INT TERM EXIT
    if [ -n "$quelna" ] && kill -0 "$quelna" 2>/dev/null; then
        wine taskkill /im quelna.exe >/dev/null 2>&1 || true
        for _ in $(seq 1 40); do
            kill -0 "$quelna" 2>/dev/null || break
            sleep 0.25
        done
    fi
    "$here/wine-env.sh" stop "$build/run/wine" || true
}
trap 'stop_all; exit 130' INT TERM
trap stop_all EXIT
echo "No desktop: running on the virtual display $DISPLAY; stop with Ctrl+C."
setsid wine "$build/quelna.exe" </dev/null &
quelna=$!
wait "$quelna" || true
