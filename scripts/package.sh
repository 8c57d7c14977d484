#!/usr/bin/env bash
# Makes the portable zip: the exe, the README and the licence.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
stage="$build/package/quelna"
rm -rf "$build/package"
mkdir -p "$stage"
cp "$build/quelna.exe" "$top/README.md" "$top/LICENSE" "$stage/"
# The README shows the screenshot from docs/.
mkdir -p "$stage/docs"
cp "$top/docs/screenshot.png" "$stage/docs/"
(cd "$build/package" && zip -q -r ../quelna.zip quelna)
echo "$build/quelna.zip"
