#!/usr/bin/env bash
# Starts and stops the private Wine environment the tests run in: an Xvfb display and a Wine
# prefix under DIR.  Only what this script started is stopped: the Xvfb by its own process id,
# the wineserver by its prefix.
#   wine-env.sh start DIR | stop DIR
set -euo pipefail

action=${1:?start or stop}
dir=$(mkdir -p "${2:?directory}" && cd "$2" && pwd)

export WINEPREFIX="$dir/prefix"
export WINEDEBUG=-all
# Keep the Mono and Gecko installers out of the prefix, so that creating it never prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="

start_display() {
    local n
    for n in $(seq 90 189); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$dir/xvfb.log" 2>&1 &
        local pid=$!
        for _ in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$pid" 2>/dev/null; then
            echo "$pid" >"$dir/xvfb.pid"
            echo ":$n" >"$dir/display"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
    done
    echo "no free X display" >&2
    return 1
}

case "$action" in
start)
    "$0" stop "$dir" || true
    start_display
    DISPLAY=$(cat "$dir/display")
    export DISPLAY
    # A persistent server keeps every test's start-up short. It starts before the prefix is
    # made, so that the prefix's own set-up runs under it.
    mkdir -p "$WINEPREFIX"
    # Its output goes to a file: CTest waits for every holder of its pipes to end.
    wineserver -p </dev/null >"$dir/wineserver.log" 2>&1
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i </dev/null >"$dir/wineboot.log" 2>&1
    fi
    # One virtual desktop holds every window: without a window manager on the display, Wine
    # would wait on each top-level window for one to answer. The server restarts to take it up.
    if ! grep -q '"Desktop"="Default"' "$WINEPREFIX/user.reg" 2>/dev/null; then
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f \
            >/dev/null 2>&1
        wineserver -k
        wineserver -w
        wineserver -p </dev/null >>"$dir/wineserver.log" 2>&1
    fi
    # Wine's own services start here, so that they hold this log rather than the output of the
    # first test, which the test runner would then wait on.
    wineboot </dev/null >>"$dir/wineboot.log" 2>&1
    echo "Wine environment ready: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX"
    ;;
stop)
    if [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
    if [ -f "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
        rm -f "$dir/xvfb.pid" "$dir/display"
    fi
    ;;
*)
    echo "usage: $0 start|stop DIR" >&2
    exit 2
    ;;
esac
