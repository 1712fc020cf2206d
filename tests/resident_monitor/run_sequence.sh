#!/bin/sh
# Runs DOS programs one after another in one machine and fails unless the
# expected number of them reported their cases and none failed.
#   run_sequence.sh pcsim PCSIM_BINARY SUMMARIES [--option...] PROGRAM...
#   run_sequence.sh dosbox - SUMMARIES PROGRAM...
# SUMMARIES is how many "cases:" lines the run must print.
set -u
here=$(dirname "$0")
platform=$1; binary=$2; summaries=$3; shift 3
case "$platform" in
    pcsim) output=$("$binary" run "$@" 2>&1); status=$? ;;
    dosbox) output=$("$here/../dosbox/run_in_dosbox.sh" "$@" 2>&1); status=$? ;;
    *) echo "run_sequence: unknown platform $platform" >&2; exit 2 ;;
esac
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
    echo "run_sequence: $platform exited with status $status" >&2
    exit 1
fi
lines=$(printf '%s\n' "$output" | tr -d '\r' | grep -E '^cases: [0-9]+ passed, [0-9]+ failed$')
count=$(printf '%s\n' "$lines" | grep -c cases || true)
if [ "$count" -ne "$summaries" ]; then
    echo "run_sequence: $count closing counts, $summaries expected" >&2
    exit 1
fi
if printf '%s\n' "$lines" | grep -Eqv ' [1-9][0-9]* passed, 0 failed$'; then
    exit 1
fi
