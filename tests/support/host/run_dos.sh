#!/bin/sh
# Runs DOS-side test programs one after another in one machine, pcsim or a
# headless DOSBox, and fails unless they reported as expected.
#   run_dos.sh [--summaries N | --same-alone] [--drive-file FILE...]
#              pcsim PCSIM [pcsim option...] -- PROGRAM...
#   run_dos.sh [...] dosbox - -- PROGRAM...
# --summaries N (the default, with N = 1): N closing counts
#   ("cases: P passed, F failed") are printed, each with cases passed and
#   none failed.
# --same-alone: the last PROGRAM prints the same, and something, alone and
#   after the others; each run has a drive C: of its own, so that neither
#   sees what the other left behind.
# Drive C: is an empty scratch directory, holding each --drive-file first.
set -u
here=$(dirname "$0")
summaries=1
same_alone=0
drive_files=""
while [ $# -gt 0 ]; do
    case "$1" in
        --summaries) summaries=$2; shift 2 ;;
        --same-alone) same_alone=1; shift ;;
        --drive-file) drive_files="$drive_files $2"; shift 2 ;;
        *) break ;;
    esac
done
platform=$1; binary=$2; shift 2
case "$platform" in pcsim|dosbox) ;; *) echo "run_dos: unknown platform $platform" >&2; exit 2 ;; esac
options=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do options="$options $1"; shift; done
if [ $# -eq 0 ]; then echo "run_dos: no -- before the programs" >&2; exit 2; fi
shift
if [ $# -eq 0 ]; then echo "run_dos: no programs" >&2; exit 2; fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run DRIVE PROGRAM...: the programs in one machine with a fresh drive C:
# named DRIVE, all they print on standard output.
run() {
    drive="$scratch/$1"; shift
    mkdir "$drive"
    for file in $drive_files; do cp "$file" "$drive/"; done
    case "$platform" in
        # The options are words without spaces (CMake passes them so).
        # shellcheck disable=SC2086
        pcsim) "$binary" run --drive "$drive" $options "$@" 2>&1 ;;
        dosbox) "$here/run_in_dosbox.sh" --drive "$drive" "$@" 2>&1 ;;
    esac
}

if [ $same_alone -eq 1 ]; then
    last=""
    for program in "$@"; do last=$program; done
    alone=$(run alone "$last") || { printf '%s\n' "$alone"; echo "run_dos: $platform failed alone" >&2; exit 1; }
    after=$(run after "$@") || { printf '%s\n' "$after"; echo "run_dos: $platform failed after" >&2; exit 1; }
    alone=$(printf '%s\n' "$alone" | tr -d '\r')
    after=$(printf '%s\n' "$after" | tr -d '\r')
    printf 'alone:\n%s\n' "$alone"
    if [ -z "$alone" ]; then echo "run_dos: no output" >&2; exit 1; fi
    if [ "$alone" != "$after" ]; then
        printf '%s\n' "$alone" >"$scratch/alone.txt"
        printf '%s\n' "$after" >"$scratch/after.txt"
        echo "run_dos: the outputs differ:" >&2
        diff "$scratch/alone.txt" "$scratch/after.txt" >&2
        exit 1
    fi
    echo "run_dos: the same after the others"
    exit 0
fi

output=$(run c "$@"); status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
    echo "run_dos: $platform exited with status $status" >&2
    exit 1
fi
lines=$(printf '%s\n' "$output" | tr -d '\r' | grep -E '^cases: [0-9]+ passed, [0-9]+ failed$')
count=$(printf '%s\n' "$lines" | grep -c cases || true)
if [ "$count" -ne "$summaries" ]; then
    echo "run_dos: $count closing counts, $summaries expected" >&2
    exit 1
fi
if printf '%s\n' "$lines" | grep -Eqv ' [1-9][0-9]* passed, 0 failed$'; then
    echo "run_dos: a program reported failed cases or none passed" >&2
    exit 1
fi
