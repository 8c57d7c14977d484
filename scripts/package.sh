#!/usr/bin/env bash
# Makes the portable zip for Windows users: the exe, the DCS export script that its installer
# copies from beside it, FlightGear's protocol file in the folder that FlightGear's --data option
# names, their README (it names no image, so the zip needs none) and the licence, both as text
# files for Windows.
set -euo pipefail
# shellcheck source=SCRIPTDIR/wine-lib.sh
. "$(dirname "$0")/wine-lib.sh"
build_dir package "${1:-}"
stage="$build/package/quelna"
rm -rf "$build/package" "$build/quelna.zip"
mkdir -p "$stage"
cp "$build/quelna.exe" "$repo_dir/src/sim/QuelnaExport.lua" "$stage/"
# FlightGear looks for protocol files in the Protocol folder of each data path it is given.
mkdir -p "$stage/FlightGear/Protocol"
cp "$repo_dir/flightgear/Protocol/quelna.xml" "$stage/FlightGear/Protocol/"
# Windows opens a .txt with a double click, and its older Notepad wants CRLF line ends.
sed 's/$/\r/' "$repo_dir/docs/README-Windows.txt" >"$stage/README-Windows.txt"
sed 's/$/\r/' "$repo_dir/LICENSE" >"$stage/LICENSE.txt"
# An image that the README names must be in the zip.
for image in $(grep -oE '[A-Za-z0-9_./-]+\.(png|jpg|gif|bmp)' "$stage/README-Windows.txt" || true); do
    [ -f "$stage/$image" ] || {
        echo "package: README-Windows.txt names $image, which is not in the zip" >&2
        exit 1
    }
done
(cd "$build/package" && zip -q -r ../quelna.zip quelna)
echo "$build/quelna.zip"
