#!/bin/sh
# Runs a program alone and after other programs in one machine, and fails
# unless it printed the same both times (and printed something).
#   compare_runs.sh pcsim PCSIM_BINARY PROGRAM BEFORE...
#   compare_runs.sh dosbox - PROGRAM BEFORE...
set -u
here=$(dirname "$0")
platform=$1; binary=$2; program=$3; shift 3
drives=$(mktemp -d)
trap 'rm -rf "$drives"' EXIT
# Each run gets a drive C: of its own, so that neither sees what the other
# left behind.
mkdir "$drives/alone" "$drives/after"
run() {
    drive=$1; shift
    case "$platform" in
        pcsim) "$binary" run --drive "$drives/$drive" "$@" 2>&1 ;;
        dosbox) "$here/../dosbox/run_in_dosbox.sh" "$@" 2>&1 ;;
    esac
}
alone=$(run alone "$program" | tr -d '\r') || exit 1
after=$(run after "$@" "$program" | tr -d '\r') || exit 1
printf 'alone:\n%s\n' "$alone"
if [ -z "$alone" ]; then echo "compare_runs: no output" >&2; exit 1; fi
if [ "$alone" != "$after" ]; then
    printf '%s\n' "$alone" >/tmp/compare_runs.$$.a
    printf '%s\n' "$after" >/tmp/compare_runs.$$.b
    echo "compare_runs: the outputs differ:" >&2
    diff /tmp/compare_runs.$$.a /tmp/compare_runs.$$.b >&2
    rm -f /tmp/compare_runs.$$.a /tmp/compare_runs.$$.b
    exit 1
fi
echo "compare_runs: the same after $*"
