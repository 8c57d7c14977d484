# shellcheck shell=bash
# Pieces shared by the scripts that run Quelna under Wine, and the package script; sourced, not
# run. Every wait is bounded.

wine_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(cd "$wine_lib_dir/.." && pwd)

# build_dir NAME [DIR]: the build directory DIR as an absolute path in $build; without DIR the
# repository's build/, whatever the working directory. Fails, naming NAME, when it is missing.
build_dir() {
    local dir=${2:-$repo_dir/build}
    # shellcheck disable=SC2034 # read by the caller
    build=$(cd "$dir" 2>/dev/null && pwd) ||
        { echo "$1: no build directory $dir; build first (make)" >&2; exit 1; }
}

# require_tools NAME TOOL...: fails, naming the first missing TOOL, unless all are installed.
require_tools() {
    local name=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
    done
}

# take_terminal ARGS...: called first by a script that stops on Ctrl+C. In a terminal the
# script runs again as a job of its own in the foreground, so that Ctrl+C reaches it alone and
# not the make above it: after a clean stop, make ends with 0 and no error line. Bash hands the
# terminal to a job through its standard error, which `make run 2>&1 | tee log` makes a pipe:
# fg gets the terminal itself there, or Ctrl+C would end make and tee and leave this script's
# job, with Quelna and its display, running.
take_terminal() {
    if [ -t 0 ] && [ -z "${QUELNA_OWN_TERMINAL:-}" ] && { : >/dev/tty; } 2>/dev/null; then
        set -m
        QUELNA_OWN_TERMINAL=1 "$0" "$@" &
        fg >/dev/null 2>/dev/tty
        exit
    fi
}

# use_wine_env DIR: Wine programs from here on run on the display and in the prefix of the
# environment that wine-env.sh started in DIR.
use_wine_env() {
    DISPLAY=$(cat "$1/display")
    export DISPLAY
    export WINEPREFIX="$1/prefix"
}

# add_wine_fonts: Wine's own fonts (Marlett draws the caption buttons) in the prefix, when
# fonts-wine provides them.
add_wine_fonts() {
    if [ -d /usr/share/wine/fonts ]; then
        mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
        cp -n /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi
}

# shot_env DIR OVERRIDES: a screenshot script's own Wine environment, started in DIR; Wine
# programs run in it from here on, quietly, with the DLL OVERRIDES and Wine's own fonts.
shot_env() {
    "$wine_lib_dir/wine-env.sh" start "$1"
    use_wine_env "$1"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="$2"
    add_wine_fonts
}

# The demo's files below the build directory: side by side, Quelna runs on the virtual stick.
demo_files=(quelna.exe virtual-joystick/dinput8.dll demo/virtual_stick.exe)

# require_demo NAME: fails, naming NAME and the first missing file, unless the demo is built.
require_demo() {
    local file
    for file in "${demo_files[@]}"; do
        [ -f "$build/$file" ] || { echo "$1: no $build/$file" >&2; exit 1; }
    done
}

# fresh_demo WORK: an empty WORK, the working directory from here on, with the demo's files
# side by side in WORK/app, as on Windows.
fresh_demo() {
    local file
    rm -rf "$1"
    mkdir -p "$1/app"
    for file in "${demo_files[@]}"; do
        cp "$build/$file" "$1/app/"
    done
    cd "$1" || exit 1
}

# desktop_prefix DIR: Wine programs from here on run on the desktop, in the prefix DIR, made
# first if it is new, with Wine's own fonts.
desktop_prefix() {
    export WINEPREFIX="$1"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i </dev/null >/dev/null 2>&1
    fi
    add_wine_fonts
}

# stop_desktop DIR PID...: ends what this script started in the background, then the
# environment in DIR.
stop_desktop() {
    local dir=$1 pid
    shift
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || true
    done
    "$wine_lib_dir/wine-env.sh" stop "$dir" || true
}

# open_desktop NAME WIDTH HEIGHT LOG PROGRAM: starts PROGRAM in a new Wine virtual desktop of
# that name and size, its output in LOG; the launcher's pid in $launcher.
open_desktop() {
    wine explorer "/desktop=$1,${2}x${3}" "$5" >"$4" 2>&1 &
    launcher=$!
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.25 s while $launcher runs; when that
# ends, says $launcher_ended and fails.
# shellcheck disable=SC2154 # launcher_ended is the caller's
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq 1 $((seconds * 4))); do
        "$@" && return 0
        kill -0 "$launcher" 2>/dev/null || { echo "$launcher_ended" >&2; return 1; }
        sleep 0.25
    done
    return 1
}

# desktop_shown NAME: the Wine virtual desktop NAME is on the screen.
desktop_shown() {
    xwininfo -root -tree 2>/dev/null | grep -q "\"$1 - Wine desktop\""
}

# capture_region X Y WIDTH HEIGHT FILE: that part of the screen, as FILE.
capture_region() {
    import -window root -crop "${3}x${4}+${1}+${2}" +repage "$5"
}

# count_colour FILE COLOUR FUZZ: how many pixels of FILE are within FUZZ of COLOUR.
count_colour() {
    convert "$1" -fill black -fuzz "$3" +opaque "$2" -fill white -opaque "$2" \
        -format '%[fx:round(mean*w*h)]' info:
}

# ended_within SECONDS PID: waits, polling every 0.25 s, for PID to end; fails if it still runs.
ended_within() {
    local seconds=$1 pid=$2
    for _ in $(seq 1 $((seconds * 4))); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.25
    done
    ! kill -0 "$pid" 2>/dev/null
}

# close_program PID NAME SECONDS [DESKTOP]: closes the Windows program NAME as its close box
# does (taskkill without /f sends WM_CLOSE), so that it releases DirectInput and writes opt.dat,
# and waits up to SECONDS for PID to end; fails if it still runs. With DESKTOP the request is
# made from inside that Wine virtual desktop, in the background, its pid in $closer for the
# caller's clean-up.
close_program() {
    local pid=$1 name=$2 seconds=$3
    if [ -n "${4:-}" ]; then
        wine explorer "/desktop=$4" taskkill /im "$name" >/dev/null 2>&1 &
        # shellcheck disable=SC2034 # read by the caller's clean-up
        closer=$!
    else
        wine taskkill /im "$name" >/dev/null 2>&1 || true
    fi
    ended_within "$seconds" "$pid"
}

# close_if_running PID NAME SECONDS: close_program, when PID is set and still runs.
close_if_running() {
    if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
        close_program "$1" "$2" "$3" || true
    fi
}

# stop_with FUNCTION: runs FUNCTION once when the script ends, and on Ctrl+C, TERM or the
# terminal's hang-up, after which the script ends with FUNCTION's status: Ctrl+C is how these
# scripts are stopped. A signal that comes while FUNCTION runs does not cut it short; it is
# bounded.
stop_with() {
    # shellcheck disable=SC2064 # the function's name is fixed now
    trap "trap '' INT TERM HUP; trap - EXIT; $1; exit" INT TERM HUP
    # shellcheck disable=SC2064
    trap "trap '' INT TERM HUP; trap - EXIT; $1" EXIT
}
