#!/bin/sh
# Runs DOS programs one after another in a headless DOSBox and prints what
# each wrote to standard output.
#   run_in_dosbox.sh [--timeout SECONDS] [--drive DIR] [--console]
#                    [--drive-back DIR] PROGRAM.COM...
# A program's output is redirected to a file on drive C:, so only text written
# through DOS reaches it; the screen is not captured.  --drive copies the
# files of DIR onto drive C: first.  With --console the programs write to
# the console (its ANSI driver included) and nothing is printed; --drive-back
# copies drive C: to DIR afterwards, for the files the programs wrote.
set -eu
timeout_seconds=120
drive_source=""
console=""
drive_back=""
while [ $# -gt 0 ]; do
    case "$1" in
        --timeout) timeout_seconds=$2; shift 2 ;;
        --drive) drive_source=$2; shift 2 ;;
        --console) console=1; shift ;;
        --drive-back) drive_back=$2; shift 2 ;;
        *) break ;;
    esac
done
. "$(dirname "$0")/dosbox_machine.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/c"
if [ -n "$drive_source" ]; then cp -r "$drive_source"/. "$work/c/"; fi

conf="$work/dosbox.conf"
{ dosbox_machine; cat <<CONF; } >"$conf"
[autoexec]
mount c "$work/c"
c:
CONF
i=0
for program in "$@"; do
    i=$((i + 1))
    name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
    cp "$program" "$work/c/$name"
    if [ -n "$console" ]; then
        echo "$name" >>"$conf"
    else
        echo "$name > OUT$i.TXT" >>"$conf"
    fi
done
echo "exit" >>"$conf"

SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work" \
    timeout -k 5 "$timeout_seconds" dosbox -conf "$conf" -noconsole >"$work/dosbox.log" 2>&1 || {
    status=$?
    echo "run_in_dosbox: dosbox failed or timed out (status $status)" >&2
    cat "$work/dosbox.log" >&2
    exit 1
}
if [ -n "$drive_back" ]; then cp -r "$work/c"/. "$drive_back/"; fi
[ -n "$console" ] && exit 0
i=0
for program in "$@"; do
    i=$((i + 1))
    out=$(ls "$work/c" | grep -i "^OUT$i.TXT$" || true)
    if [ -n "$out" ]; then cat "$work/c/$out"; fi
done
