#!/usr/bin/env bash
# Takes docs/tray.png: Quelna's notification-area icon in Wine's taskbar, with the forces on
# and after the virtual stick's cable was pulled out (the demo's U key), side by side. It runs
# the demo (BUILD/quelna.exe beside the virtual stick) in a Wine desktop with a taskbar, on a
# private Xvfb display and Wine prefix under BUILD/tray-screenshot-wine. Every wait is bounded;
# only the environment started here is stopped.
#   tray-screenshot.sh BUILD
# Needs: wine, Xvfb, ImageMagick (import, convert), x11-utils (xwininfo), xdotool.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-lib.sh
. "$here/wine-lib.sh"
build_dir tray-screenshot "${1:-}"
out="$repo_dir/docs/tray.png"
env_dir="$build/tray-screenshot-wine"
work="$build/tray-screenshot-run"
# Wine's desktop of this name has a taskbar, with the notification area at its right end.
desktop="shell"
desk_w=720
desk_h=500
# The part of the taskbar that is shown: its right end, with the icon and the clock.
crop_w=90
crop_h=24

require_tools tray-screenshot wine Xvfb import convert xwininfo xdotool
require_demo tray-screenshot

launcher=""
launcher_ended="tray-screenshot: the demo ended"
closer=""
# shellcheck disable=SC2086 # an unset pid is no word
stop_all() { stop_desktop "$env_dir" $launcher $closer; }
trap stop_all EXIT

shot_env "$env_dir" "mscoree,mshtml=;dinput8=n,b"

fresh_demo "$work"
open_desktop "$desktop" "$desk_w" "$desk_h" "$env_dir/demo.log" "$work/app/virtual_stick.exe"

# The icon's blue (forces on) and the red of its bar (no stick) at the taskbar's right end,
# below the desktop's own blue.
tray_pixels() {
    capture_region $((desk_w - 48)) $((desk_h - 18)) 48 18 "$env_dir/probe.png"
    count_colour "$env_dir/probe.png" "$1" 10%
}
forces_shown() { [ "$(tray_pixels '#265484')" -gt 20 ]; }
no_stick_shown() { [ "$(tray_pixels '#ce2020')" -gt 10 ] && ! forces_shown; }

wait_for 60 desktop_shown "$desktop" ||
    { echo "tray-screenshot: no Wine desktop" >&2; exit 1; }
wait_for 60 forces_shown || { echo "tray-screenshot: no icon with the forces on" >&2; exit 1; }
# The taskbar lays itself out again as the windows' buttons come; the icon is looked for again
# once they have.
sleep 2
wait_for 10 forces_shown || { echo "tray-screenshot: the icon went" >&2; exit 1; }
capture_region $((desk_w - crop_w)) $((desk_h - crop_h)) "$crop_w" "$crop_h" "$env_dir/on.png"

# U in the virtual stick's window pulls the cable out; Quelna follows a second later.
stick_window=$(xdotool search --name "Virtual" | head -1 || true)
[ -n "$stick_window" ] && xdotool windowfocus "$stick_window" 2>/dev/null || true
xdotool key u
wait_for 20 no_stick_shown || { echo "tray-screenshot: the icon did not change" >&2; exit 1; }
sleep 1
capture_region $((desk_w - crop_w)) $((desk_h - crop_h)) "$crop_w" "$crop_h" "$env_dir/off.png"

mkdir -p "$(dirname "$out")"
convert "$env_dir/on.png" "$env_dir/off.png" -scale 200% -bordercolor white -border 8 +append "$out"
echo "$out"

xdotool key u
sleep 0.5
if close_program "$launcher" virtual_stick.exe 20 "$desktop"; then
    launcher=""
else
    echo "tray-screenshot: the demo did not close; stopping its Wine server" >&2
fi
exit 0
