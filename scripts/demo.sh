#!/usr/bin/env bash
# Tries Quelna without a joystick: the virtual stick's window, which starts quelna.exe beside
# it on the virtual joystick. The files are put side by side in BUILD/demo/app, as a user puts
# them on Windows, with the DCS export script that Quelna's installer takes from there. On the desktop when there is one, otherwise on a private virtual display;
# in a Wine prefix of its own either way. Quelna's opt.dat lands in BUILD/demo/run.
# Both windows end when Quelna's is closed, or on Ctrl+C; only what this script started is
# stopped.
#   demo.sh BUILD
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-lib.sh
. "$here/wine-lib.sh"
take_terminal "$@"
build_dir demo "${1:-}"
app="$build/demo/app"
run="$build/demo/run"

for file in quelna.exe QuelnaExport.lua virtual-joystick/dinput8.dll demo/virtual_stick.exe; do
    [ -f "$build/$file" ] || { echo "demo: no $build/$file; build first" >&2; exit 1; }
done
mkdir -p "$app" "$run"
cp -f "$build/quelna.exe" "$build/QuelnaExport.lua" "$build/virtual-joystick/dinput8.dll" \
    "$build/demo/virtual_stick.exe" "$app/"

export WINEDEBUG=-all
# Wine hands its children the override of this Unix environment: Quelna, started by the
# virtual stick, loads the dinput8.dll beside it.
export WINEDLLOVERRIDES="mscoree,mshtml=;dinput8=n,b"
display_env=""
if [ -n "${DISPLAY:-}" ]; then
    desktop_prefix "$build/demo/prefix"
else
    display_env="$build/demo/wine"
    # A session of its own, as for the Wine programs below: Ctrl+C in the terminal reaches only
    # this script, which then closes everything in order.
    setsid --wait "$here/wine-env.sh" start "$display_env"
    use_wine_env "$display_env"
    add_wine_fonts
    echo "No desktop: running on the virtual display $DISPLAY; stop with Ctrl+C."
fi

stick=""
stop_all() {
    # Closing the virtual stick as its close box does closes Quelna, which then writes
    # opt.dat; the prefix's server ends whatever is left after that. The private environment's
    # stop ends its server itself, after it has checked that the server was still up: ended
    # here first, the stop would take it for broken.
    close_if_running "$stick" virtual_stick.exe 10
    if [ -n "$display_env" ]; then
        "$here/wine-env.sh" stop "$display_env" >/dev/null || true
    else
        wineserver -k 2>/dev/null || true
    fi
}
stop_with stop_all

cd "$run"
setsid wine "$app/virtual_stick.exe" </dev/null &
stick=$!
# The virtual stick ends when Quelna's window is closed.
wait "$stick" || true
