#!/usr/bin/env bash
# Starts and stops a FlightGear of the tests' own: fgfs flying JSBSim's c172p from PHTO on a
# private Xvfb display, drawing nothing, sending Quelna's line to a port of 127.0.0.1, and
# steered through its telnet property server. Only what this script started is stopped, by the
# process ids it kept.
#   flightgear-env.sh start DIR PORT TELNET [FGFS OPTION...] | stop DIR
# DIR keeps FG_HOME from one run to the next: the first start builds a cache of about 170 MB.
# start returns once the telnet server answers and the flight model runs; it fails, with the
# logs, when that does not come within start_seconds.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
action=${1:?start or stop}
dir=$(mkdir -p "${2:?directory}" && cd "$2" && pwd)

# A start from nothing takes about 20 s here; a busy machine may take several times that.
start_seconds=180
fgfs=${QUELNA_FGFS:-/usr/games/fgfs}

show_logs() {
    local log
    for log in "$dir/xvfb.log" "$dir/fgfs.log"; do
        [ -s "$log" ] || continue
        echo "--- $log (last 40 lines)" >&2
        tail -n 40 "$log" >&2
    done
}

runs() {
    [ -f "$dir/$1.pid" ] && kill -0 "$(cat "$dir/$1.pid")" 2>/dev/null
}

# stop_one NAME PROGRAM: ends the process in DIR/NAME.pid, by TERM and after 10 s by KILL, if
# it still runs PROGRAM: the id of one that ended long ago may belong to another by now.
stop_one() {
    local pid
    [ -f "$dir/$1.pid" ] || return 0
    pid=$(cat "$dir/$1.pid")
    rm -f "$dir/$1.pid"
    case $(readlink "/proc/$pid/exe" 2>/dev/null) in
    */"$2") ;;
    *) return 0 ;;
    esac
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
}

# The display: Xvfb picks a free number itself and writes it to the file handed over.
start_display() {
    rm -f "$dir/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" </dev/null \
        >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    for _ in $(seq 100); do
        [ -s "$dir/display" ] && return 0
        runs xvfb || break
        sleep 0.1
    done
    echo "flightgear-env: Xvfb gave no display within 10 s" >&2
    return 1
}

# asks TELNET COMMAND: the telnet server's answer to one command, empty when none came.
ask() {
    python3 "$here/flightgear-telnet.py" "$1" "$2" 2>/dev/null || true
}

start() {
    local port=$1 telnet=$2
    shift 2
    start_display
    mkdir -p "$dir/home"
    # Nothing is drawn: software rendering of the scenery falls to a few frames a second and
    # stalls the flight model with it.
    DISPLAY=:$(tr -d ' \n' <"$dir/display") FG_HOME="$dir/home" DBUS_FATAL_WARNINGS=0 \
        "$fgfs" --fg-root=/usr/share/games/flightgear --data="$repo/flightgear" \
        --aircraft=c172p --airport=PHTO --state=auto \
        --disable-terrasync --disable-real-weather-fetch --disable-sound \
        --disable-splash-screen --disable-ai-traffic --disable-fullscreen --geometry=640x480 \
        --prop:/sim/rendering/draw-mask/terrain=false --prop:/sim/rendering/draw-mask/models=false \
        --prop:/sim/rendering/draw-mask/aircraft=false --prop:/sim/rendering/draw-mask/clouds=false \
        --telnet="$telnet" --generic=socket,out,30,127.0.0.1,"$port",udp,quelna "$@" \
        </dev/null >"$dir/fgfs.log" 2>&1 &
    echo $! >"$dir/fgfs.pid"
    local deadline=$((SECONDS + start_seconds))
    while [ "$SECONDS" -lt "$deadline" ]; do
        runs fgfs || { echo "flightgear-env: fgfs ended during its start" >&2; return 1; }
        # The flight model runs once the scenery under the aircraft is loaded.
        [ "$(ask "$telnet" 'get /sim/fdm-initialized')" = true ] && return 0
        sleep 1
    done
    echo "flightgear-env: the flight model did not start within $start_seconds s" >&2
    return 1
}

case "$action" in
start)
    "$0" stop "$dir" >/dev/null 2>&1 || true
    if ! start "${3:?port}" "${4:?telnet port}" "${@:5}"; then
        show_logs
        "$0" stop "$dir" >/dev/null 2>&1 || true
        exit 1
    fi
    echo "FlightGear ready: line to 127.0.0.1:$3, telnet at $4"
    ;;
stop)
    stop_one fgfs fgfs
    stop_one xvfb Xvfb
    ;;
*)
    echo "usage: $0 start DIR PORT TELNET [FGFS OPTION...] | stop DIR" >&2
    exit 2
    ;;
esac
