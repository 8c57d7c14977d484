#!/usr/bin/env bash
# Takes docs/demo.png: the virtual stick and Quelna side by side in a Wine virtual desktop, on a
# private Xvfb display and Wine prefix under BUILD/demo-screenshot-wine, in the middle of an
# instantaneous trim. The pointer drags the stick and the Space key is the trim button, as a
# user does it: one trim moves the trim point up and right, then the shot is taken while the
# button is held for the next, the stick dragged down and left against the slack spring.
# Then docs/demo-assign.png: Quelna's button list opened by a click on its arrow, with the
# virtual stick's hint that Space assigns it; the Space that follows must pick the stick's
# button 1, which the opt.dat written at the close shows.
# Every wait is bounded; only the environment started here is stopped.
#   demo-screenshot.sh BUILD
# Needs: wine, Xvfb, ImageMagick (import, convert, compare), x11-utils (xwininfo), xdotool; with
# fonts-wine the windows are drawn in Wine's Windows-like fonts.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-lib.sh
. "$here/wine-lib.sh"
build_dir demo-screenshot "${1:-}"
out="$repo_dir/docs/demo.png"
assign_out="$repo_dir/docs/demo-assign.png"
env_dir="$build/demo-screenshot-wine"
work="$build/demo-screenshot-run"
desktop="quelna-demo"
desk_w=720
desk_h=460

require_tools demo-screenshot wine Xvfb import convert compare xwininfo xdotool
require_demo demo-screenshot

launcher=""
launcher_ended="demo-screenshot: the demo ended"
closer=""
stop_all() {
    xdotool keyup space mouseup 1 2>/dev/null || true
    # shellcheck disable=SC2086 # an unset pid is no word
    stop_desktop "$env_dir" $launcher $closer
}
trap stop_all EXIT

shot_env "$env_dir" "mscoree,mshtml=;dinput8=n,b"

# The three files side by side, as on Windows, and a fresh working directory for opt.dat.
fresh_demo "$work"
open_desktop "$desktop" "$desk_w" "$desk_h" "$env_dir/demo.log" "$work/app/virtual_stick.exe"

# The virtual stick opens in the desktop's top left corner; its pad's top left corner and size
# on the screen, with Wine's frame.
pad_x=15
pad_y=34
pad=260
# pad_point X Y: the screen point of a stick position, -1 to 1 on each axis.
pad_point() {
    awk -v x="$1" -v y="$2" -v px=$pad_x -v py=$pad_y -v n=$pad \
        'BEGIN { printf "%d %d\n", px + (x + 1) / 2 * n, py + (y + 1) / 2 * n }'
}

# colour_pixels COLOUR X Y W H: how many pixels of that colour the region shows.
colour_pixels() {
    capture_region "$2" "$3" "$4" "$5" "$env_dir/probe.png"
    count_colour "$env_dir/probe.png" "$1" 8%
}
# The trim point's blue sight shows once Quelna plays its spring on the stick.
spring_shown() { [ "$(colour_pixels '#005adc' "$pad_x" "$pad_y" "$pad" "$pad")" -gt 40 ]; }
# The hint under the virtual stick's lamps, shown while Quelna's button list is open.
hint_pixels() {
    capture_region "$pad_x" $((pad_y + pad + 134)) "$pad" 18 "$env_dir/probe.png"
    # The dark pixels of its text.
    convert "$env_dir/probe.png" -colorspace gray -threshold 40% -negate \
        -format '%[fx:round(mean*w*h)]' info:
}
hint_shown() { [ "$(hint_pixels)" -gt 30 ]; }
hint_gone() { [ "$(hint_pixels)" -lt 5 ]; }
# Quelna's window stands beside the virtual stick's: its button list's drop-down arrow, and the
# list's own face, where the chosen button shows.
arrow_x=644
arrow_y=54
button_face() { capture_region 605 45 28 20 "$1"; }
# The trim button's lamp, below the pad.
lamp_lit() { [ "$(colour_pixels '#ffaa00' "$pad_x" $((pad_y + pad)) 40 80)" -gt 20 ]; }
lamp_out() { [ "$(colour_pixels '#ffaa00' "$pad_x" $((pad_y + pad)) 40 80)" -lt 5 ]; }

wait_for 60 desktop_shown "$desktop" || { echo "demo-screenshot: no Wine desktop" >&2; exit 1; }
wait_for 60 spring_shown || { echo "demo-screenshot: Quelna plays no spring" >&2; exit 1; }
sleep 1

# The first trim: the stick taken from the centre up and right, the button pressed, the stick
# let go, the button released: the trim point jumps to the stick.
read -r cx cy < <(pad_point 0 0)
read -r ax ay < <(pad_point 0.55 -0.5)
xdotool mousemove "$cx" "$cy" mousedown 1
sleep 0.2
xdotool mousemove $(((cx + ax) / 2)) $(((cy + ay) / 2))
sleep 0.1
xdotool mousemove "$ax" "$ay"
sleep 0.4
xdotool keydown space
wait_for 5 lamp_lit || { echo "demo-screenshot: the trim button does not light" >&2; exit 1; }
sleep 0.3
xdotool mouseup 1 keyup space
wait_for 5 lamp_out || { echo "demo-screenshot: the trim button stays lit" >&2; exit 1; }
sleep 1

# The second, shot while the button is held and the stick dragged away from the trim point.
read -r bx by < <(pad_point -0.4 0.35)
xdotool keydown space
wait_for 5 lamp_lit || { echo "demo-screenshot: the trim button does not light" >&2; exit 1; }
sleep 0.3
xdotool mousemove "$ax" "$ay" mousedown 1
sleep 0.2
xdotool mousemove $(((ax + bx) / 2)) $(((ay + by) / 2))
sleep 0.1
xdotool mousemove "$bx" "$by"
sleep 0.8

# save_shot FILE: the windows with a margin of the desktop's colour all round.
save_shot() {
    mkdir -p "$(dirname "$1")"
    capture_region 0 0 "$desk_w" "$desk_h" "$env_dir/shot.png"
    local background
    background=$(convert "$env_dir/shot.png" -format "%[pixel:p{$((desk_w - 1)),$((desk_h - 1))}]" info:)
    convert "$env_dir/shot.png" -bordercolor "$background" -border 1 -trim +repage \
        -border 16 "$1"
    echo "$1"
}
save_shot "$out"

xdotool mouseup 1 keyup space
sleep 0.5

# Picking the trim button by pressing it. First button 5 is chosen from the list with the
# keyboard, so that the pick of button 1 shows; then the list is opened again and Space, the
# virtual stick's button 1, picks it. The list is opened by a click on its arrow, as a user
# opens it, which takes the keyboard to Quelna.
open_button_list() {
    xdotool mousemove "$arrow_x" "$arrow_y" click 1
    wait_for 5 hint_shown || { echo "demo-screenshot: no hint of the open button list" >&2; exit 1; }
}
button_face "$env_dir/face-1.png"
open_button_list
xdotool key 5 Return
wait_for 5 hint_gone || { echo "demo-screenshot: the button list stays open" >&2; exit 1; }
sleep 0.3
button_face "$env_dir/face-5.png"
if compare -metric AE "$env_dir/face-1.png" "$env_dir/face-5.png" null: 2>/dev/null; then
    echo "demo-screenshot: the button list did not take button 5" >&2
    exit 1
fi
open_button_list
xdotool mousemove $((desk_w + 50)) $((desk_h + 50))
sleep 0.3
save_shot "$assign_out"
xdotool keydown space
wait_for 5 hint_gone || { echo "demo-screenshot: Space did not close the button list" >&2; exit 1; }
xdotool keyup space
sleep 0.5
# Closing the virtual stick as its close box does closes Quelna too, which writes opt.dat.
if close_program "$launcher" virtual_stick.exe 20 "$desktop"; then
    launcher=""
    [ -f "$work/opt.dat" ] || { echo "demo-screenshot: Quelna wrote no opt.dat" >&2; exit 1; }
    echo "Quelna closed and wrote $work/opt.dat"
    # The controller and the button, the two numbers after the file's tag: 0 and 0 are the
    # virtual stick and its button 1.
    picked=$(od -An -t d4 -j 4 -N 8 "$work/opt.dat" | tr -s ' ' | sed 's/^ //')
    if [ "$picked" != "0 0" ]; then
        echo "demo-screenshot: Space did not pick the virtual stick's button 1 (opt.dat: $picked)" >&2
        exit 1
    fi
    echo "Space picked the virtual stick's button 1"
else
    echo "demo-screenshot: the demo did not close; stopping its Wine server" >&2
fi
exit 0
