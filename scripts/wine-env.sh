#!/usr/bin/env bash
# Starts, checks and stops a private Wine environment: an Xvfb display and a Wine prefix under
# DIR, with a persistent wineserver. Only what this script started is stopped: the Xvfb by its
# own process id, the Wine processes by their prefix.
#   wine-env.sh start DIR | check DIR | stop DIR
# start tries twice; check fails, with the environment's logs, when its display or server has
# gone; stop fails the same way when they had gone before it, and when a process of the prefix
# outlives it.
set -euo pipefail

action=${1:?start, check or stop}
dir=$(mkdir -p "${2:?directory}" && cd "$2" && pwd)

export WINEPREFIX="$dir/prefix"
# Wine's own messages are off, unless the caller asks for some in QUELNA_WINE_DEBUG: the
# services started here keep that setting for the whole run.
export WINEDEBUG=${QUELNA_WINE_DEBUG:--all}
# Keep the Mono and Gecko installers out of the prefix, so that creating it never prompts.
export WINEDLLOVERRIDES="mscoree,mshtml="

show_logs() {
    local log
    for log in "$dir"/xvfb.log "$dir"/wineserver.log "$dir"/wineboot.log "$dir"/desktop.log; do
        [ -s "$log" ] || continue
        echo "--- $log (last 40 lines)" >&2
        tail -n 40 "$log" >&2
    done
}

# The Wine processes of this prefix (WINEPREFIX in their environment, a Wine binary as their
# program), whoever started them; the server that knew them may be gone.
prefix_processes() {
    local p
    for p in /proc/[0-9]*; do
        case $(readlink "$p/exe" 2>/dev/null) in
        */wine*) ;;
        *) continue ;;
        esac
        if { tr '\0' '\n' <"$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            echo "${p#/proc/}"
        fi
    done
}

# runs PID: the process runs; a zombie, which nobody may reap soon, has ended.
runs() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) && [ "${state#Z}" = "$state" ]
}

# alive NAME: the process in DIR/NAME.pid runs.
alive() {
    [ -f "$dir/$1.pid" ] && runs "$(cat "$dir/$1.pid")"
}

# gone_within SECONDS PID...: waits, polling every 0.1 s, until none of the PIDs runs.
gone_within() {
    local tries=$(($1 * 10)) pid
    shift
    while [ "$tries" -gt 0 ]; do
        for pid in "$@"; do
            runs "$pid" && break
            pid=""
        done
        [ -z "$pid" ] && return 0
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}

start_display() {
    local n pid
    for n in $(seq 90 189); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$dir/xvfb.log" 2>&1 &
        pid=$!
        # Another start may have taken the same number a moment earlier: the display is ours
        # only when the lock file names our Xvfb.
        for _ in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ] &&
                break
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.05
        done
        if [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            echo "$pid" >"$dir/xvfb.pid"
            echo ":$n" >"$dir/display"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
    done
    echo "no free X display" >&2
    return 1
}

start_server() {
    wineserver -p </dev/null >>"$dir/wineserver.log" 2>&1
    local pid
    for pid in $(prefix_processes); do
        case $(readlink "/proc/$pid/exe") in
        */wineserver*) echo "$pid" >"$dir/wineserver.pid" ;;
        esac
    done
    alive wineserver || { echo "wineserver did not stay up" >&2; return 1; }
}

start_once() {
    start_display
    DISPLAY=$(cat "$dir/display")
    export DISPLAY
    # A persistent server keeps every test's start-up short. It starts before the prefix is
    # made, so that the prefix's own set-up runs under it.
    mkdir -p "$WINEPREFIX"
    : >"$dir/wineserver.log"
    : >"$dir/wineboot.log"
    # Its output goes to a file: CTest waits for every holder of its pipes to end.
    start_server
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i </dev/null >>"$dir/wineboot.log" 2>&1
    fi
    # One virtual desktop holds every window: without a window manager on the display, Wine
    # would wait on each top-level window for one to answer. The server restarts to take it up.
    if ! grep -q '"Desktop"="Default"' "$WINEPREFIX/user.reg" 2>/dev/null; then
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f \
            >/dev/null 2>&1
        stop_wine
        start_server
    fi
    # Wine's own services start here, so that they hold this log rather than the output of the
    # first test, which the test runner would then wait on.
    wineboot </dev/null >>"$dir/wineboot.log" 2>&1
    start_desktop
}

# The desktop, too, lives for the whole run. Left to itself, Wine ends it once no program uses
# it, and starts it again from the next program that shows a window: the desktop then holds that
# program's output open, and the test runner waits on it for as long as other tests' windows
# keep the desktop up. A console program that reads a pipe nobody writes to never ends, and
# keeps the desktop in use.
start_desktop() {
    rm -f "$dir/desktop-hold"
    mkfifo "$dir/desktop-hold"
    wine cmd.exe <>"$dir/desktop-hold" >"$dir/desktop.log" 2>&1 &
    desktop_up && return 0
    wine explorer /desktop=Default,1280x1024 </dev/null >>"$dir/desktop.log" 2>&1 &
    for _ in $(seq 1 200); do
        desktop_up && return 0
        sleep 0.1
    done
    echo "the Wine desktop did not come up within 20 s" >&2
    return 1
}

desktop_up() {
    xwininfo -root -tree 2>/dev/null | grep -q '"Default - Wine desktop"'
}

# Ends the prefix's server and every Wine process of the prefix; fails if one outlives it.
stop_wine() {
    local left
    [ -d "$WINEPREFIX" ] || return 0
    wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    # What the server did not end (it died under them, or they hang) ends by its id.
    left=$(prefix_processes)
    if [ -n "$left" ]; then
        # shellcheck disable=SC2086 # one word a pid
        kill -KILL $left 2>/dev/null || true
        # shellcheck disable=SC2086
        gone_within 10 $left || {
            echo "Wine processes of $WINEPREFIX outlived the stop: $(prefix_processes | tr '\n' ' ')" >&2
            return 1
        }
    fi
    rm -f "$dir/wineserver.pid"
}

stop_display() {
    if [ -f "$dir/xvfb.pid" ]; then
        local pid
        pid=$(cat "$dir/xvfb.pid")
        kill "$pid" 2>/dev/null || true
        gone_within 10 "$pid" || kill -KILL "$pid" 2>/dev/null || true
        rm -f "$dir/xvfb.pid" "$dir/display"
    fi
}

# Says what is gone of a started environment, if anything.
broken() {
    alive xvfb || { echo "its Xvfb display has ended"; return 0; }
    alive wineserver || { echo "its wineserver has ended"; return 0; }
    return 1
}

case "$action" in
start)
    "$0" stop "$dir" >/dev/null 2>&1 || true
    if ! start_once; then
        echo "wine-env: the first start in $dir failed; starting again" >&2
        show_logs
        stop_wine || true
        stop_display
        if ! start_once; then
            echo "wine-env: the Wine environment in $dir did not start" >&2
            show_logs
            exit 1
        fi
    fi
    echo "Wine environment ready: DISPLAY=$DISPLAY WINEPREFIX=$WINEPREFIX"
    ;;
check)
    if why=$(broken); then
        echo "wine-env: the Wine environment in $dir is broken: $why" >&2
        show_logs
        exit 1
    fi
    ;;
stop)
    status=0
    if [ -f "$dir/xvfb.pid" ] && why=$(broken); then
        echo "wine-env: the Wine environment in $dir broke before its stop: $why" >&2
        show_logs
        status=1
    fi
    stop_wine || status=1
    stop_display
    if [ "$status" -eq 0 ]; then
        echo "Wine environment stopped: no process of the prefix left"
    fi
    exit $status
    ;;
*)
    echo "usage: $0 start|check|stop DIR" >&2
    exit 2
    ;;
esac
