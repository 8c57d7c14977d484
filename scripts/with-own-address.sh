#!/usr/bin/env bash
# Runs a command with an IPv4 address of the test's own on this computer, for a test that must
# see a datagram from an address that is not a loopback one, whatever interfaces the machine
# has. The address is on one end of a veth pair whose other end lies in a network namespace made
# for the purpose; no traffic leaves the computer: the test sends from it to 127.0.0.1 only. The
# address goes in QUELNA_OWN_ADDRESS; the pair and the namespace end with this script. Making
# them needs root (CAP_NET_ADMIN) and iproute2: without them the script says why and fails.
set -euo pipefail

name="quelna-$$"
link="qv$$"
peer="qp$$"
# Left behind by a run that was killed: its process is gone.
for stale in $(ip netns list 2>/dev/null | sed -n 's/^quelna-\([0-9]*\).*/\1/p'); do
    if ! kill -0 "$stale" 2>/dev/null; then
        ip link del "qv$stale" 2>/dev/null || true
        ip netns del "quelna-$stale" 2>/dev/null || true
    fi
done
# TEST-NET-2, documentation's range: no network uses it. One not on this computer yet.
address=""
for offset in $(seq 0 252); do
    candidate="198.51.100.$(( ($$ + offset) % 253 + 1 ))"
    if ! ip -4 -o addr show | grep -q " $candidate/"; then
        address=$candidate
        break
    fi
done
cleanup() {
    ip link del "$link" 2>/dev/null || true
    ip netns del "$name" 2>/dev/null || true
}
trap cleanup EXIT
if [ -z "$address" ] ||
    ! why=$({ ip netns add "$name" &&
        ip link add "$link" type veth peer name "$peer" netns "$name" &&
        ip addr add "$address/32" dev "$link" &&
        ip link set "$link" up; } 2>&1); then
    echo "could not give the test an address of its own (root and iproute2 are needed): ${why:-no free address}" >&2
    exit 1
fi
QUELNA_OWN_ADDRESS=$address "$@"
