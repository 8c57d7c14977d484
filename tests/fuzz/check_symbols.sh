#!/usr/bin/env bash
# check_symbols.sh FUZZ_BUILD: the harnesses run the rules with a 16-bit wchar_t, so each wide
# function the rules and the harnesses call must be the host build's own (host/wide_functions.c),
# never the C library's, which works on 32-bit units, nor a sanitizer's stand-in that passes the
# call on to it. Fails naming each harness and function that would take another.
set -uo pipefail
build=$1
status=0
wide='^(wcs|wmem|v?swprintf|tow|isw)'
rules=$(nm -u "$build/libpure_rules.a" 2>/dev/null | awk '{print $NF}' | grep -E "$wide")
for harness in "$build"/fuzz_*; do
    [ -x "$harness" ] || continue
    name=$(basename "$harness")
    own=$(find "$build/CMakeFiles/$name.dir" -name '*.cpp.o' -exec nm -u {} + | awk '{print $NF}' |
        grep -E "$wide")
    defined=$(nm --defined-only "$harness" | awk '$2 == "T" {print $3}')
    for function in $(printf '%s\n%s\n' "$rules" "$own" | sort -u); do
        # The case functions take a code point, whatever the width of wchar_t.
        case $function in tow* | isw*) continue ;; esac
        if ! grep -qx "$function" <<<"$defined"; then
            echo "check_symbols: $name takes $function from elsewhere than host/wide_functions.c"
            status=1
        fi
    done
done
[ "$status" -eq 0 ] && echo "check_symbols: every wide function is the host build's own"
exit "$status"
