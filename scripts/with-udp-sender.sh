#!/usr/bin/env bash
# Runs a command beside the native UDP sender (udp-flood.py), whose control port it hands over in
# QUELNA_UDP_SENDER, as the benchmark runs beside its flood. A datagram that a test must see
# delivered from another address is sent from the Unix side: under Wine a socket bound to an
# interface's address sends out of that interface, never to 127.0.0.1. The sender's port file
# lies in the current directory, the test's own; the sender ends with this script.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
rm -f udp-sender-port
python3 "$here/udp-flood.py" udp-sender-port &
sender=$!
trap 'kill "$sender" 2>/dev/null || true' EXIT
for _ in $(seq 50); do test -s udp-sender-port && break; sleep 0.1; done
if ! test -s udp-sender-port; then
    echo "the native UDP sender did not start" >&2
    exit 1
fi
QUELNA_UDP_SENDER=$(cat udp-sender-port) "$@"
