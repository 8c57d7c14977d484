#!/usr/bin/env bash
# Takes docs/simulator-settings.png: Quelna's Simulator settings dialog, with its plot, for an
# aircraft whose Vne is 124 kt. BUILD/quelna.exe runs in a Wine virtual desktop on a private
# Xvfb display and Wine prefix under BUILD/dialog-screenshot-wine (apart from the tests'
# environment); the dialog is opened from the menu with the keyboard, as a user may. Every
# wait is bounded; only the environment started here is stopped.
#   dialog-screenshot.sh BUILD
# Needs: wine, Xvfb, ImageMagick (import, convert), x11-utils (xwininfo), xdotool; with
# fonts-wine the dialog is drawn in Wine's Windows-like fonts.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=SCRIPTDIR/wine-lib.sh
. "$here/wine-lib.sh"
build_dir dialog-screenshot "${1:-}"
out="$repo_dir/docs/simulator-settings.png"
env_dir="$build/dialog-screenshot-wine"
work="$build/dialog-screenshot-run"
desktop="quelna-dialog"
desk_w=720
desk_h=520
# The dialog is 630x438 in Wine's fonts, centred in the desktop's work area above its taskbar.
dialog_region=630x438+45+41

require_tools dialog-screenshot wine Xvfb import convert xwininfo xdotool
[ -f "$build/quelna.exe" ] || { echo "dialog-screenshot: no $build/quelna.exe" >&2; exit 1; }

launcher=""
launcher_ended="dialog-screenshot: quelna.exe ended"
closer=""
# shellcheck disable=SC2086 # an unset pid is no word
stop_all() { stop_desktop "$env_dir" $launcher $closer; }
trap stop_all EXIT

shot_env "$env_dir" "mscoree,mshtml="

# A fresh working directory, with the aircraft's Vne in its companion file.
rm -rf "$work"
mkdir -p "$work"
cd "$work"
printf '[Simulator]\r\nVne=124\r\n' >opt.ini
open_desktop "$desktop" "$desk_w" "$desk_h" "$env_dir/quelna.log" "$build/quelna.exe"

# The blue of the message box's information icon, as screenshot.sh looks for it.
icon_pixels() {
    capture_region 30 30 $((desk_w - 60)) $((desk_h - 60)) "$env_dir/probe.png"
    count_colour "$env_dir/probe.png" "#3465a4" 3%
}
box_shown() { [ "$(icon_pixels)" -gt 100 ]; }
box_gone() { [ "$(icon_pixels)" -lt 20 ]; }
# The plot's lift band, a green found nowhere else.
plot_pixels() {
    capture_region 0 0 "$desk_w" "$desk_h" "$env_dir/probe.png"
    count_colour "$env_dir/probe.png" "#bee4be" 1%
}
dialog_shown() { [ "$(plot_pixels)" -gt 300 ]; }

wait_for 60 desktop_shown "$desktop" ||
    { echo "dialog-screenshot: the Wine desktop did not appear" >&2; exit 1; }
if wait_for 60 box_shown; then
    for _ in 1 2 3; do
        xdotool mousemove $((desk_w / 2)) $((desk_h / 2)) click 1
        sleep 0.3
        xdotool key Return
        if wait_for 5 box_gone; then break; fi
    done
    box_gone || { echo "dialog-screenshot: the message box stayed open" >&2; exit 1; }
fi

# Options > Simulator > Simulator settings…: F10 and Down open the first menu, S the submenu
# and S again its settings item.
for _ in 1 2 3; do
    xdotool mousemove 150 8 click 1
    sleep 0.3
    xdotool key F10 Down s s
    if wait_for 5 dialog_shown; then break; fi
    xdotool key Escape Escape Escape
done
dialog_shown || { echo "dialog-screenshot: the dialog did not open" >&2; exit 1; }
xdotool mousemove $((desk_w + 50)) $((desk_h + 50))
sleep 1

capture_region 0 0 "$desk_w" "$desk_h" "$env_dir/desk.png"
mkdir -p "$(dirname "$out")"
convert "$env_dir/desk.png" -crop "$dialog_region" +repage "$out"
echo "$out"

xdotool key Escape
if close_program "$launcher" quelna.exe 20 "$desktop"; then
    launcher=""
else
    echo "dialog-screenshot: quelna.exe did not close; stopping its Wine server" >&2
fi
exit 0
