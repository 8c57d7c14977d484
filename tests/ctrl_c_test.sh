#!/usr/bin/env bash
# Ctrl+C in a terminal stops a script that takes the terminal as `make run` does, with its
# output straight on the terminal and through a pipe (`make run 2>&1 | tee log`): its clean-up
# runs, what it started ends, and the command line above it ends with 0. The terminal is a
# pseudo-terminal of script(1), whose line discipline turns the ^C typed into it into SIGINT for
# the foreground job, as a terminal does.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
lib="$here/../scripts/wine-lib.sh"
work=$(mktemp -d)
keys="$work/keys"
mkfifo "$keys"
keeper=""
finish() {
    [ -n "$keeper" ] && kill "$keeper" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

# The stopped script: takes the terminal, starts a long child, and on its stop ends it and says
# so. It says where it stands in files, since its output may go through the pipe.
cat >"$work/stopped.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
. "$lib"
take_terminal "\$@"
child=""
stop_child() {
    kill "\$child" 2>/dev/null || true
    echo "\$child" >"\$1/stopped"
}
stop_with "stop_child \$1"
sleep 300 </dev/null >/dev/null 2>&1 &
child=\$!
echo "\$\$ \$child" >"\$1/started"
wait "\$child" || true
EOF
chmod +x "$work/stopped.sh"

# await SECONDS WHAT COMMAND...: polls COMMAND every 0.1 s; fails, naming WHAT, when it does not
# come true in time.
await() {
    local tries=$(($1 * 10)) what=$2
    shift 2
    until "$@"; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || { echo "FAIL: no $what within the time" >&2; return 1; }
        sleep 0.1
    done
}

ended() {
    ! kill -0 "$1" 2>/dev/null
}

failures=0
for way in terminal pipe; do
    rm -f "$work/started" "$work/stopped" "$work/status" "$work/log"
    # The command line typed, as make would run the script: the statuses of its commands.
    if [ "$way" = pipe ]; then
        echo "'$work/stopped.sh' '$work' 2>&1 | tee '$work/log'; echo \"\${PIPESTATUS[*]}\" >'$work/status'"
    else
        echo "'$work/stopped.sh' '$work'; echo \$? >'$work/status'"
    fi >"$work/line.sh"
    # The fifo stays open for writing between the keys, so that script never reads its end.
    sleep 600 >"$keys" &
    keeper=$!
    # A job started with & has Ctrl+C ignored, which its children would keep: not so here.
    env --default-signal=INT,QUIT script -q -e -c "bash '$work/line.sh'" /dev/null <"$keys" \
        >/dev/null 2>&1 &
    terminal=$!
    if await 20 "start of the script ($way)" test -s "$work/started"; then
        read -r script_pid child <"$work/started"
        printf '\003' >"$keys"
        if await 20 "end of the command line after Ctrl+C ($way)" test -s "$work/status"; then
            status=$(cat "$work/status")
            expected=$([ "$way" = pipe ] && echo "0 0" || echo 0)
            if [ "$status" != "$expected" ]; then
                echo "FAIL ($way): the command line ended with $status, not $expected" >&2
                failures=$((failures + 1))
            fi
            if [ "$(cat "$work/stopped" 2>/dev/null)" != "$child" ]; then
                echo "FAIL ($way): the clean-up did not run" >&2
                failures=$((failures + 1))
            fi
            await 5 "end of the script's child ($way)" ended "$child" || failures=$((failures + 1))
        else
            failures=$((failures + 1))
        fi
    else
        failures=$((failures + 1))
    fi
    # What a failed stop left running ends here, by its id.
    if [ -s "$work/started" ]; then
        kill "$child" "$script_pid" 2>/dev/null || true
        await 5 "end of the script's clean-up ($way)" ended "$script_pid" || true
    fi
    kill "$keeper" "$terminal" 2>/dev/null || true
    keeper=""
    wait "$terminal" 2>/dev/null || true
done
if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "Ctrl+C stopped the script cleanly, on the terminal and through a pipe"
