#!/usr/bin/env bash
# Takes docs/screenshot.png: BUILD/quelna.exe in a Wine virtual desktop, on a private Xvfb
# display and Wine prefix under BUILD/screenshot-wine (apart from the tests' environment).
# The "No Joystick found" box that a machine without a joystick shows is dismissed first,
# and quelna is closed as a user closes it. Every wait is bounded; only the environment
# started here is stopped.
#   screenshot.sh BUILD
# Needs: wine, Xvfb, ImageMagick (import, convert), x11-utils (xwininfo), xdotool; with
# fonts-wine the window is drawn in Wine's Windows-like fonts.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-lib.sh
. "$here/wine-lib.sh"
build_dir screenshot "${1:-}"
out="$repo_dir/docs/screenshot.png"
env_dir="$build/screenshot-wine"
work="$build/screenshot-run"
desktop="quelna-shot"

require_tools screenshot wine Xvfb import convert xwininfo xdotool
[ -f "$build/quelna.exe" ] || { echo "screenshot: no $build/quelna.exe" >&2; exit 1; }

# The window is 375x165 and Wine opens it in the desktop's top left corner; it is dragged by
# its caption into the middle of a desktop that leaves this margin all round.
margin=20
desk_w=$((375 + 2 * margin))
desk_h=$((165 + 2 * margin))

launcher=""
launcher_ended="screenshot: quelna.exe ended"
closer=""
# shellcheck disable=SC2086 # an unset pid is no word
stop_all() { stop_desktop "$env_dir" $launcher $closer; }
trap stop_all EXIT

shot_env "$env_dir" "mscoree,mshtml="

# A fresh working directory, so that no settings file of an earlier run shows up.
rm -rf "$work"
mkdir -p "$work"
cd "$work"
open_desktop "$desktop" "$desk_w" "$desk_h" "$env_dir/quelna.log" "$build/quelna.exe"

# The blue of the message box's information icon is found nowhere else in the middle of the
# desktop; the desktop's own blue is near it, so the match is close.
icon_pixels() {
    capture_region 30 30 $((desk_w - 60)) $((desk_h - 60)) "$env_dir/probe.png"
    count_colour "$env_dir/probe.png" "#3465a4" 3%
}
box_shown() { [ "$(icon_pixels)" -gt 100 ]; }
box_gone() { [ "$(icon_pixels)" -lt 20 ]; }

wait_for 60 desktop_shown "$desktop" ||
    { echo "screenshot: the Wine desktop did not appear" >&2; exit 1; }
if wait_for 60 box_shown; then
    # The box is centred on the desktop: a click on it gives it the keyboard, Return closes it.
    for _ in 1 2 3; do
        xdotool mousemove $((desk_w / 2)) $((desk_h / 2)) click 1
        sleep 0.3
        xdotool key Return
        if wait_for 5 box_gone; then break; fi
    done
    box_gone || { echo "screenshot: the message box stayed open" >&2; exit 1; }
else
    kill -0 "$launcher" 2>/dev/null || exit 1
    echo "screenshot: no message box appeared; taking the window as it is" >&2
fi

# Drag the window by its caption from the corner into the middle, then move the pointer off
# the desktop so that it is not in the picture.
sleep 0.5
xdotool mousemove 150 8 mousedown 1 \
    mousemove $((150 + margin / 2)) $((8 + margin / 2)) \
    mousemove $((150 + margin)) $((8 + margin)) mouseup 1
xdotool mousemove $((desk_w + 50)) $((desk_h + 50))
sleep 1

mkdir -p "$(dirname "$out")"
capture_region 0 0 "$desk_w" "$desk_h" "$out"
echo "$out"

# Close quelna as its close box does, from inside its own desktop. If it does not end,
# stopping the environment ends it.
if close_program "$launcher" quelna.exe 20 "$desktop"; then
    launcher=""
    [ -f "$work/opt.dat" ] && echo "quelna.exe closed and wrote $work/opt.dat"
else
    echo "screenshot: quelna.exe did not close; stopping its Wine server" >&2
fi
exit 0
