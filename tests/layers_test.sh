#!/usr/bin/env bash
# The rooms of src/ stand in one order, from the bottom; a file includes headers of its own room
# and of rooms below it only. Every upward include is named with its file and line.
#   layers_test.sh SRC_DIR
# Before it looks at SRC_DIR, the check proves on a made tree that it finds an upward include,
# so that a pass always means it looked.
set -euo pipefail

rooms=(platform state sim input settings controller ui app)

rank_of() {
    local i
    for i in "${!rooms[@]}"; do
        [ "${rooms[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

# Prints one line per upward include or unknown room under $1; the count of files on the last.
check_tree() {
    local root=$1 files=0 file room own line number header target to
    while IFS= read -r file; do
        files=$((files + 1))
        room=${file#"$root"/}
        room=${room%%/*}
        own=$(rank_of "$room")
        if [ "$own" -lt 0 ]; then
            echo "${file#"$root"/}: the room $room/ has no place in the order"
            continue
        fi
        while IFS=: read -r number line; do
            header=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$line")
            target=${header%%/*}
            [ "$target" = "$header" ] && continue # a header beside the file
            to=$(rank_of "$target")
            [ "$to" -lt 0 ] && continue # not a room of src/, such as a system header
            if [ "$to" -gt "$own" ]; then
                echo "${file#"$root"/}:$number: $room/ includes $header from above"
            fi
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    done < <(find "$root" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.rc' \) | sort)
    echo "files: $files"
}

made=$(mktemp -d)
trap 'rm -rf "$made"' EXIT
mkdir -p "$made/sim" "$made/ui"
printf '#pragma once\n' >"$made/ui/window.h"
printf '#include "ui/window.h"\n' >"$made/sim/source.cpp"
if ! grep -qx 'sim/source.cpp:1: sim/ includes ui/window.h from above' <<<"$(check_tree "$made")"; then
    echo "layers: FAILED: the check missed an upward include in a made tree"
    exit 1
fi

src=${1:?usage: layers_test.sh SRC_DIR}
report=$(check_tree "$src")
found=$(grep -vc '^files: ' <<<"$report" || true)
if [ "$found" -gt 0 ]; then
    grep -v '^files: ' <<<"$report"
    echo "layers: FAILED: $found includes against the order ${rooms[*]}"
    exit 1
fi
echo "layers: ${report#files: } files, every include points down or sideways"
