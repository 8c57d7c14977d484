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

build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
out="$top/docs/screenshot.png"
env_dir="$build/screenshot-wine"
work="$build/screenshot-run"
desktop="quelna-shot"

for tool in wine Xvfb import convert xwininfo xdotool; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
[ -f "$build/quelna.exe" ] || { echo "screenshot: no $build/quelna.exe" >&2; exit 1; }

# The window is 375x165 and Wine opens it in the desktop's top left corner; it is dragged by
# its caption into the middle of a desktop that leaves this margin all round.
margin=20
desk_w=$((375 + 2 * margin))
desk_h=$((165 + 2 * margin))

launcher=""
closer=""
stop_all() {
    local pid
    for pid in $launcher $closer; do
        kill "$pid" 2>/dev/null || true
    done
    "$here/wine-env.sh" stop "$env_dir" || true
}
trap stop_all EXIT

# The first start in a new prefix can fail while wineboot's server is still up; a second
# start reuses the prefix (and stops what the first one left running).
"$here/wine-env.sh" start "$env_dir" || "$here/wine-env.sh" start "$env_dir"

DISPLAY=$(cat "$env_dir/display")
export DISPLAY
export WINEPREFIX="$env_dir/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Wine's own fonts (Marlett draws the caption buttons), when fonts-wine provides them.
if [ -d /usr/share/wine/fonts ]; then
    cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
fi

# A fresh working directory, so that no settings file of an earlier run shows up.
rm -rf "$work"
mkdir -p "$work"
cd "$work"
wine explorer "/desktop=$desktop,${desk_w}x${desk_h}" "$build/quelna.exe" \
    >"$env_dir/quelna.log" 2>&1 &
launcher=$!

# wait_for SECONDS COMMAND...: polls COMMAND every 0.25 s while quelna runs.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq 1 $((seconds * 4))); do
        "$@" && return 0
        kill -0 "$launcher" 2>/dev/null || { echo "screenshot: quelna.exe ended" >&2; return 1; }
        sleep 0.25
    done
    return 1
}

desktop_shown() {
    xwininfo -root -tree 2>/dev/null | grep -q "\"$desktop - Wine desktop\""
}

# The message box's error icon is the only red in the middle of the desktop (the program's
# own icon, which has a little, sits in a corner).
red_pixels() {
    import -window root -crop "$((desk_w - 60))x$((desk_h - 60))+30+30" +repage \
        "$env_dir/probe.png"
    convert "$env_dir/probe.png" -fill black -fuzz 25% +opaque "#e00000" \
        -fill white -opaque "#e00000" -format '%[fx:round(mean*w*h)]' info:
}
box_shown() { [ "$(red_pixels)" -gt 100 ]; }
box_gone() { [ "$(red_pixels)" -lt 20 ]; }

wait_for 60 desktop_shown || { echo "screenshot: the Wine desktop did not appear" >&2; exit 1; }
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
import -window root -crop "${desk_w}x${desk_h}+0+0" +repage "$out"
echo "$out"

# Close quelna with WM_CLOSE, as its close box does, from inside its own desktop; it then
# releases DirectInput and writes opt.dat. If it does not end, stopping the environment
# ends it.
wine explorer "/desktop=$desktop" taskkill /im quelna.exe >/dev/null 2>&1 &
closer=$!
for _ in $(seq 1 80); do
    kill -0 "$launcher" 2>/dev/null || break
    sleep 0.25
done
if kill -0 "$launcher" 2>/dev/null; then
    echo "screenshot: quelna.exe did not close; stopping its Wine server" >&2
else
    launcher=""
    [ -f "$work/opt.dat" ] && echo "quelna.exe closed and wrote $work/opt.dat"
fi
exit 0
