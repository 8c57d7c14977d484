#!/usr/bin/env bash
# replay.sh FUZZ_BUILD: runs every input kept in tests/fuzz/corpus/NAME through its harness once,
# after the check that the harnesses link no wide function of the host's C library. Names every
# input that breaks a property, and closes with the count of harnesses that passed and failed.
set -uo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -s "$build/harnesses.txt" ]; then
    echo "fuzz_replay: no harnesses in $build (make fuzz-build makes them)"
    echo "fuzz_replay: 0 passed, 1 failed"
    exit 1
fi
passed=0
failed=0
"$here/check_symbols.sh" "$build" || failed=$((failed + 1))
# shellcheck disable=SC2207 # the names hold no blanks
harnesses=($(cat "$build/harnesses.txt"))
for name in "${harnesses[@]}"; do
    inputs=("$here/corpus/$name"/*)
    if [ ! -e "${inputs[0]}" ]; then
        echo "fuzz_replay: $name: no input kept in corpus/$name"
        failed=$((failed + 1))
        continue
    fi
    # All at once first; only when that fails, one by one, to name each input that fails.
    if "$build/fuzz_$name" -runs=0 "${inputs[@]}" >"$build/replay-$name.log" 2>&1; then
        passed=$((passed + 1))
        continue
    fi
    failed=$((failed + 1))
    for input in "${inputs[@]}"; do
        if ! output=$("$build/fuzz_$name" -runs=0 "$input" 2>&1); then
            echo "fuzz_replay: $name: $(basename "$input") fails:"
            echo "$output" | grep -E 'property broken|ERROR: |runtime error' | head -3 | sed 's/^/    /'
        fi
    done
done
echo "fuzz_replay: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
