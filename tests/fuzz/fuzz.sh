#!/usr/bin/env bash
# fuzz.sh FUZZ_BUILD SECONDS: runs each harness for SECONDS on every core, starting from its
# corpus in tests/fuzz/corpus/NAME, where each input that finds new coverage is kept. A harness
# that finds a fault stops there; its input is in FUZZ_BUILD/findings/, and the run goes on with
# the next harness. Fails when any found one.
set -uo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
cores=$(nproc)
mkdir -p "$build/findings"
found=0
# shellcheck disable=SC2207 # the names hold no blanks
harnesses=($(cat "$build/harnesses.txt"))
for name in "${harnesses[@]}"; do
    echo "fuzz: $name for $seconds s on $cores cores"
    before=$(find "$build/findings" -name "$name-*" | wc -l)
    "$build/fuzz_$name" -fork="$cores" -max_total_time="$seconds" \
        -artifact_prefix="$build/findings/$name-" "$here/corpus/$name" >"$build/fuzz-$name.log" 2>&1
    grep -E '^#[0-9]+: cov' "$build/fuzz-$name.log" | tail -1 | sed 's/^/    /'
    if [ "$(find "$build/findings" -name "$name-*" | wc -l)" -gt "$before" ]; then
        found=1
        echo "fuzz: $name found a fault:"
        grep -E 'property broken|ERROR: |runtime error' "$build/fuzz-$name.log" | head -3 | sed 's/^/    /'
        find "$build/findings" -name "$name-*" -newer "$build/harnesses.txt" | sed 's/^/    kept: /'
    fi
done
if [ "$found" -ne 0 ]; then
    echo "fuzz: faults found; tests/fuzz/README.md says what to do with each"
    exit 1
fi
echo "fuzz: no fault found; new coverage kept in tests/fuzz/corpus"
