#!/usr/bin/env bash
# The Wine environment of the real-stack tests: wine-env.sh's Xvfb, prefix and persistent
# wineserver in DIR, with the virtual HID stick and throttle from HID_DIR installed through
# SetupAPI and their HID interfaces present. A device that does not come up fails the start,
# with the installer's, the drivers' and Wine's logs.
#   hid-env.sh start DIR HID_DIR | stop DIR
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-lib.sh
. "$here/wine-lib.sh"

action=${1:?start or stop}
dir=$(mkdir -p "${2:?directory}" && cd "$2" && pwd)

# How long the devices may take to come up: Wine loads a driver a moment after its service
# starts, and again after a wineserver restart.
wait_seconds=30

show_hid_logs() {
    local log
    for log in "$dir/hid-install.log" "$WINEPREFIX"/drive_c/quelna-hid/*.log "$dir/wineboot.log"; do
        [ -s "$log" ] || continue
        echo "--- $log (last 40 lines)" >&2
        tail -n 40 "$log" >&2
    done
}

# start_devices: the environment with both devices up; fails, with the logs, when they are not.
start_devices() {
    # An installed driver is not replaced by installing it again, and Wine loads it as soon as
    # its services start: a new build goes in place of the old one before they do.
    drivers="$dir/prefix/drive_c/windows/system32/drivers"
    for sys in "$hid_dir"/*.sys; do
        if [ -f "$drivers/$(basename "$sys")" ]; then
            cp "$sys" "$drivers/"
        fi
    done
    # Wine's errors from its services, winedevice.exe among them, go to wineboot.log.
    # Called as a condition, so that no failure here ends the script: each is judged here.
    QUELNA_WINE_DEBUG=fixme-all "$here/wine-env.sh" start "$dir" || return 1
    use_wine_env "$dir" || return 1
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # The devices' inputs and logs start empty. The drivers run already and keep writing their
    # logs, so the files are emptied rather than removed.
    mkdir -p "$WINEPREFIX/drive_c/quelna-hid"
    for file in "$WINEPREFIX"/drive_c/quelna-hid/*; do
        if [ -f "$file" ]; then
            : >"$file"
        fi
    done
    # Wine's output goes to a file: a service started now would hold a pipe open.
    cd "$hid_dir" || return 1
    if ! wine quelna_hid_tool.exe install quelna_hid.inf </dev/null >"$dir/hid-install.log" 2>&1 ||
        ! wine quelna_hid_tool.exe wait "$wait_seconds" </dev/null >>"$dir/hid-install.log" 2>&1; then
        echo "hid-env: the virtual HID devices did not come up in $dir" >&2
        show_hid_logs
        return 1
    fi
    for sys in "$hid_dir"/*.sys; do
        if ! cmp -s "$sys" "$drivers/$(basename "$sys")"; then
            echo "hid-env: the prefix in $dir does not run the driver built as $sys" >&2
            return 1
        fi
    done
    echo "HID devices ready: $(tr '\n' ' ' <"$dir/hid-install.log")"
}

case "$action" in
start)
    hid_dir=$(cd "${3:?directory of the drivers}" && pwd)
    # Now and then a Wine process of the prefix dies while the devices come up, and the driver
    # never starts: the second try begins with a new prefix.
    if ! start_devices; then
        echo "hid-env: trying once more, in a new prefix" >&2
        "$here/wine-env.sh" stop "$dir" >/dev/null 2>&1 || true
        rm -rf "$dir/prefix"
        start_devices
    fi
    ;;
stop)
    exec "$here/wine-env.sh" stop "$dir"
    ;;
*)
    echo "usage: $0 start DIR HID_DIR | stop DIR" >&2
    exit 2
    ;;
esac
