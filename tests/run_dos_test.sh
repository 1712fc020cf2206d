#!/bin/sh
# Runs one DOS-side test program and fails unless it reported its cases and
# none of them failed.
#   run_dos_test.sh pcsim PCSIM_BINARY PROGRAM.COM [pcsim options...]
#   run_dos_test.sh dosbox PROGRAM.COM
set -u
here=$(dirname "$0")
platform=$1; shift
case "$platform" in
    pcsim)
        pcsim=$1; program=$2; shift 2
        # Without a drive of its own the program gets an empty scratch C:.
        case " $* " in
            *" --drive "*) ;;
            *) scratch=$(mktemp -d); trap 'rm -rf "$scratch"' EXIT
               set -- --drive "$scratch" "$@" ;;
        esac
        output=$("$pcsim" run "$@" "$program" 2>&1); status=$? ;;
    dosbox)
        program=$1; shift
        output=$("$here/dosbox/run_in_dosbox.sh" "$program" 2>&1); status=$? ;;
    *) echo "run_dos_test: unknown platform $platform" >&2; exit 2 ;;
esac
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
    echo "run_dos_test: $platform exited with status $status" >&2
    exit 1
fi
summary=$(printf '%s\n' "$output" | tr -d '\r' | grep -E '^cases: [0-9]+ passed, [0-9]+ failed$' | tail -1)
if [ -z "$summary" ]; then
    echo "run_dos_test: the program printed no closing count" >&2
    exit 1
fi
passed=$(echo "$summary" | sed -E 's/^cases: ([0-9]+) passed.*/\1/')
failed=$(echo "$summary" | sed -E 's/.* ([0-9]+) failed$/\1/')
if [ "$failed" -ne 0 ] || [ "$passed" -eq 0 ]; then
    exit 1
fi
