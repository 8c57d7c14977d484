#!/usr/bin/env bash
# Starts quelna.exe under Wine: on the desktop when there is one, otherwise on the project's
# own virtual display. The settings file lands in BUILD/run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-lib.sh
. "$here/wine-lib.sh"
take_terminal "$@"
build_dir run "${1:-}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$build/run"
cd "$build/run"
if [ -n "${DISPLAY:-}" ]; then
    desktop_prefix "$build/run/prefix"
    exec wine "$build/quelna.exe"
fi
# The display and Quelna get sessions of their own, so that Ctrl+C reaches only this script,
# which then closes Quelna as its close box does: it writes opt.dat before it ends.
setsid --wait "$here/wine-env.sh" start "$build/run/wine"
use_wine_env "$build/run/wine"
add_wine_fonts
quelna=""
stop_all() {
    close_if_running "$quelna" quelna.exe 10
    "$here/wine-env.sh" stop "$build/run/wine" >/dev/null || true
}
stop_with stop_all
echo "No desktop: running on the virtual display $DISPLAY; stop with Ctrl+C."
setsid wine "$build/quelna.exe" </dev/null &
quelna=$!
wait "$quelna" || true
