#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, and only those that are missing.
set -euo pipefail

packages=(
    cmake make
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 xvfb xauth x11-utils
    googletest
    zip
    lua5.1 lua-socket # the DCS export script's tests: DCS runs it in Lua 5.1 with LuaSocket
    python3 # the native UDP sender of the DCS tests and the benchmark
    iproute2 # the address of the tests' own, for a datagram from no loopback address
    # The parsers' harnesses on the host: libFuzzer and the sanitizers' runtime are in
    # libclang-rt-14-dev, only a Recommends of clang.
    clang libclang-rt-14-dev
)
for extra in "$@"; do packages+=("$extra"); done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Another package manager may hold the package system's locks for a while: unattended upgrades
# right after boot, or an apt-get in another terminal. Installing waits this long for them.
lock_wait=300 # seconds
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
    /var/cache/apt/archives/lock)

# lock_holder FILE: says which process holds a lock on FILE; fails when none does.
lock_holder() {
    local id pid
    id=$(stat -c '%Hd %Ld %i' "$1" 2>/dev/null) || return 1
    # shellcheck disable=SC2086 # three numbers
    id=$(printf '%02x:%02x:%s' $id)
    pid=$(awk -v id="$id" '$2 != "->" && $6 == id { print $5; exit }' /proc/locks)
    [ -n "$pid" ] || return 1
    echo "$1, held by process $pid ($(cat "/proc/$pid/comm" 2>/dev/null || echo gone))"
}

# held_lock: the first of the locks that another process holds; fails when all are free.
held_lock() {
    local lock
    for lock in "${locks[@]}"; do
        lock_holder "$lock" && return 0
    done
    return 1
}

# apt_get ARGS...: apt-get, once the locks are free. It says what it waits for, waits at most
# lock_wait seconds in all, tries again when another took a lock in the meantime, and fails
# with a line naming the lock when that never comes free.
deadline=$((SECONDS + lock_wait))
apt_get() {
    local held said="" status
    while :; do
        while held=$(held_lock) && [ "$SECONDS" -lt "$deadline" ]; do
            if [ -z "$said" ]; then
                echo "deps: waiting for $held (at most $lock_wait s in all)"
                said=1
            fi
            sleep 1
        done
        # apt-get waits for the dpkg lock itself, should another take it from here on.
        status=0
        $sudo apt-get -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) \
            "$@" || status=$?
        if [ "$status" -eq 0 ] || ! held=$(held_lock); then
            return "$status"
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            echo "deps: gave up after waiting $lock_wait s for $held; run make again once it has finished" >&2
            return "$status"
        fi
    done
}

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
