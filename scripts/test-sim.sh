#!/usr/bin/env bash
# The tier with a real simulator: FlightGear (scripts/flightgear-env.sh) flying the c172p in
# the air, and the built quelna.exe under Wine coupled to it through the loopback address, as
# tests/whole/flightgear_sim_test.cpp drives them. Each has its own environment under BUILD,
# and is stopped, by its own process ids, whatever the outcome.
#   test-sim.sh [BUILD]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-lib.sh
. "$here/wine-lib.sh"
build_dir test-sim "${1:-}"

# The whole run, FlightGear's start included, ends within this; the tests take about 2 min.
run_seconds=600
wine_dir=$build/sim-wine
fg_dir=$build/flightgear
work=$build/tests/work/flightgear_sim_test

stop_all() {
    "$here/flightgear-env.sh" stop "$fg_dir" || true
    "$here/wine-env.sh" stop "$wine_dir" >/dev/null || true
}
stop_with stop_all

# Two free ports of the loopback address: the line's and the telnet server's.
read -r port telnet < <(python3 -c '
import socket
a, b = socket.socket(socket.AF_INET, socket.SOCK_DGRAM), socket.socket()
a.bind(("127.0.0.1", 0)); b.bind(("127.0.0.1", 0))
print(a.getsockname()[1], b.getsockname()[1])')

"$here/wine-env.sh" start "$wine_dir"
"$here/flightgear-env.sh" start "$fg_dir" "$port" "$telnet" --altitude=3000 --vc=90 --heading=80
# Flaps up and cruise power: the state of the start lowers full flaps after 5 s.
python3 "$here/flightgear-telnet.py" "$telnet" 'set /controls/flight/flaps 0' \
    'set /controls/engines/current-engine/throttle 0.8'

mkdir -p "$work"
cd "$work"
# A pass is the tests' own word that every one of them ran and passed, not an exit code alone.
log=$work/test-sim.log
status=0
QUELNA_WINE_DIR=$wine_dir WINEDLLOVERRIDES='mscoree,mshtml=;dinput8=n,b' \
    QUELNA_FLIGHTGEAR_PORT=$port QUELNA_FLIGHTGEAR_TELNET=$telnet \
    timeout "$run_seconds" "$here/wine-exec.sh" "$build/tests/whole/flightgear_sim_test.exe" \
    "$build/quelna.exe" "$build/virtual-joystick/dinput8.dll" 2>&1 | tee "$log" || status=$?
ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' "$log" | tail -1)
if [ "$status" -ne 0 ] || [ -z "$ran" ] || [ "$ran" -eq 0 ] ||
    grep -q '^\[  FAILED  \]' "$log" || ! grep -q "^\\[  PASSED  \\] $ran test" "$log"; then
    echo "test-sim: FAILED (exit $status, ${ran:-no} tests ran; $log)" >&2
    exit 1
fi
echo "test-sim: $ran tests ran and passed"
