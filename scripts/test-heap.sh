#!/usr/bin/env bash
# test-heap.sh HEAP_BUILD: runs the whole-program tests of that build (made with
# QUELNA_UBSAN_TRAP) once under Wine's heap checking, WINEDEBUG=+heap, which validates the heap
# at each call and reports a damaged block as "err:heap". Passes on 0 heap errors, no trap of
# undefined behaviour (an illegal instruction) and every test passed.
set -uo pipefail
build=$1
log=$build/test-heap.log
# Wine's heap trace is long: the run's whole output goes to the log, only the count is shown.
# The checking slows every process, so the one case that counts a flood's datagrams within a
# time is left out: it measures speed, not memory.
GTEST_FILTER=-Coupled.BadDatagramsChangeNothingAndTheTicksGoOn WINEDEBUG=+heap QUELNA_WINE_DEBUG=+heap ctest --test-dir "$build" -V \
    -R '^(source_tree_note|source_tree_unchanged|wine_environment_start|wine_environment_stop|whole_.*)$' \
    >"$log" 2>&1
status=$?
heap_errors=$(grep -c 'err:heap' "$log")
traps=$(grep -ciE 'illegal instruction|EXCEPTION_ILLEGAL_INSTRUCTION|c000001d' "$log")
summary=$(grep -E 'tests passed, [0-9]+ tests failed' "$log" | tail -1)
echo "test-heap: ${summary:-no ctest summary}"
echo "test-heap: $heap_errors heap errors, $traps traps (whole output in $log)"
grep -m5 -E 'err:heap' "$log" | sed 's/^/    /'
[ "$status" -eq 0 ] && [ "$heap_errors" -eq 0 ] && [ "$traps" -eq 0 ]
