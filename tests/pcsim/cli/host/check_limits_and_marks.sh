#!/bin/sh
# The command line's limits and marks: a program that never ends is stopped
# with a non-zero status and a message naming the limit; what it wrote and
# marked before is still printed.
#   check_limits_and_marks.sh PCSIM FOREVER.COM
set -u
pcsim=$1; program=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

check_limit() {  # option value text
    out=$("$pcsim" run --marks "$1" "$2" "$program" 2>/tmp/pcsim_cmdline_err.$$); status=$?
    err=$(cat /tmp/pcsim_cmdline_err.$$); rm -f /tmp/pcsim_cmdline_err.$$
    [ $status -eq 2 ] || fail "$1 $2: status $status, expected 2"
    echo "$err" | grep -q "$3" || fail "$1 $2: no '$3' in: $err"
    echo "$out" | tr -d '\r' | grep -qx "looping" || fail "$1 $2: output lost: $out"
    m7=$(echo "$out" | sed -n 's/^mark 7 at instruction \([0-9]*\)$/\1/p')
    m8=$(echo "$out" | sed -n 's/^mark 8 at instruction \([0-9]*\)$/\1/p')
    if [ -z "$m7" ] || [ -z "$m8" ]; then
        fail "$1 $2: marks missing: $out"
    elif [ $((m8 - m7)) -ne 2 ]; then
        fail "$1 $2: marks 7 and 8 are $((m8 - m7)) instructions apart, expected 2"
    fi
}

check_limit --tick-limit 20 "tick limit of 20 ticks"
check_limit --instruction-limit 200000 "instruction limit of 200000 instructions"

# Bad input: each gets a message on standard error and status 2.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/pcsim_cmdline.XXXXXX")
touch "$scratch/plain-file"
while IFS='|' read -r what args; do
    # shellcheck disable=SC2086
    "$pcsim" run $args >/dev/null 2>"$scratch/err"
    status=$?
    [ $status -eq 2 ] || fail "$what: status $status, expected 2"
    grep -q "^pcsim: ." "$scratch/err" || fail "$what: no message: $(cat "$scratch/err")"
done <<CASES
an unknown option|--bogus $program
a missing program|/nonexistent/NOPE.COM
a directory as the program|$scratch
a missing drive directory|--drive $scratch/none $program
a plain file as the drive|--drive $scratch/plain-file $program
CASES
# The shell refuses the same drives before it touches the terminal.
for drive in "$scratch/none" "$scratch/plain-file"; do
    "$pcsim" shell --drive "$drive" >/dev/null 2>"$scratch/err" </dev/null
    status=$?
    [ $status -eq 2 ] || fail "shell --drive $drive: status $status"
    grep -q "drive" "$scratch/err" || fail "shell --drive $drive: $(cat "$scratch/err")"
done
rm -rf "$scratch"
"$pcsim" --help | grep -q "pcsim run" || fail "--help shows no usage"

[ $failures -eq 0 ] && echo "command line: all checks passed"
exit $failures
