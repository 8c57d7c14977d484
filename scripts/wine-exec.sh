#!/usr/bin/env bash
# Runs one Windows program inside the project's Wine environment (see wine-env.sh).
# CTest uses it as the emulator for the test executables. A program that fails in a broken
# environment is reported with the environment's logs.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
dir=${QUELNA_WINE_DIR:-$here/../build/wine}
if [ ! -f "$dir/display" ]; then
    echo "no Wine environment in $dir: run scripts/wine-env.sh start $dir" >&2
    exit 1
fi
"$here/wine-env.sh" check "$dir"
DISPLAY=$(cat "$dir/display")
export DISPLAY
export WINEPREFIX="$dir/prefix"
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
status=0
wine "$@" || status=$?
if [ "$status" -ne 0 ]; then
    "$here/wine-env.sh" check "$dir" || true
fi
exit "$status"
