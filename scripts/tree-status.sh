#!/usr/bin/env bash
# Notes the source tree's git status before the tests, and after them names every entry that
# appeared or changed since: the tests write only into their own folders in the build directory.
#   tree-status.sh note FILE | compare FILE
# Ignored files count too (.gitignore keeps settings files out of a commit, not out of the tree),
# and so does new content in a file that was already changed or untracked before.
set -euo pipefail

action=${1:?note or compare}
file=${2:?file}
repo=$(cd "$(dirname "$0")/.." && pwd)

# One line per entry of git status, with the content's hash for a file.
snapshot() {
    local entries line path
    entries=$(git -C "$repo" status --porcelain=v1 --ignored=matching --untracked-files=all) ||
        { echo "tree-status: git status failed in $repo" >&2; exit 1; }
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        path=${line:3}
        if [ -f "$repo/$path" ] && [ ! -L "$repo/$path" ]; then
            line="$line $(sha1sum <"$repo/$path" | cut -d' ' -f1)"
        fi
        echo "$line"
    done <<<"$entries" | LC_ALL=C sort
}

case "$action" in
note)
    mkdir -p "$(dirname "$file")"
    snapshot >"$file"
    echo "source tree noted: $(wc -l <"$file") entries in git status in $repo"
    ;;
compare)
    [ -f "$file" ] || { echo "tree-status: no note $file; the note is taken before the tests" >&2; exit 1; }
    snapshot >"$file.now"
    appeared=$(LC_ALL=C comm -13 "$file" "$file.now")
    if [ -n "$appeared" ]; then
        echo "tree-status: the tests left these in git status of $repo:" >&2
        echo "$appeared" >&2
        exit 1
    fi
    echo "source tree: nothing new in git status since the tests began ($(wc -l <"$file") entries)"
    ;;
*)
    echo "usage: $0 note|compare FILE" >&2
    exit 2
    ;;
esac
