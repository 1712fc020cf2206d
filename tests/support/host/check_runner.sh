#!/bin/sh
# The runner of the DOS-side tests fails every run that does not report as
# expected, and passes the ones that do.
#   check_runner.sh PCSIM DOS_DIR
set -u
pcsim=$1; dos=$2
runner=$(dirname "$0")/run_dos.sh
failures=0
# expect STATUS WHAT RUNNER-ARGUMENTS...: the runner ends with STATUS (0 or
# non-zero).
expect() {
    want=$1; what=$2; shift 2
    "$runner" "$@" >/dev/null 2>&1; status=$?
    if [ "$want" = 0 ] && [ $status -ne 0 ]; then
        echo "FAIL: $what: status $status, expected success"; failures=$((failures + 1))
    elif [ "$want" != 0 ] && [ $status -eq 0 ]; then
        echo "FAIL: $what: accepted"; failures=$((failures + 1))
    fi
}
expect 0 "one program, one count"           pcsim "$pcsim" -- "$dos/STRSMALL.COM"
expect 1 "a failed case"                    pcsim "$pcsim" -- "$dos/FIXR.COM"
expect 1 "no closing count"                 pcsim "$pcsim" -- "$dos/HELLO.COM"
expect 1 "fewer counts than expected"       --summaries 2 pcsim "$pcsim" -- "$dos/STRSMALL.COM"
expect 0 "two counts in one machine"        --summaries 2 pcsim "$pcsim" -- "$dos/FIXP.COM" "$dos/FIXN.COM"
expect 1 "pcsim refuses its options"        pcsim "$pcsim" --adapter none -- "$dos/STRSMALL.COM"
expect 0 "the same alone and after"         --same-alone pcsim "$pcsim" -- "$dos/TERM00.COM" "$dos/HELLO.COM"
expect 1 "not the same after another"       --same-alone pcsim "$pcsim" -- "$dos/HELLO.COM" "$dos/HELLO.COM"
expect 1 "nothing printed"                  --same-alone pcsim "$pcsim" -- "$dos/TERM00.COM"
expect 1 "no programs"                      pcsim "$pcsim" --
expect 1 "unknown platform"                 qemu - -- "$dos/STRSMALL.COM"
[ $failures -eq 0 ] && echo "runner: all checks passed"
exit $failures
