#!/bin/sh
# The scripted tour of both programs in the emulated PC: one run of pcsim
# with keys typed at set ticks, the screen saved at each key moment (text,
# attributes and picture), each screen printed and compared cell by cell
# (characters and attributes) with the one expected in tools/tour/.  CON
# has the ANSI console, as at pcsim shell, so the demo host draws in
# colour.  Exits
# non-zero when a screen differs.
#
#   tools/tour.sh PCSIM DOS_DIR OUT_DIR [--update]
# --update writes the screens of this run as the expected ones.
set -eu
pcsim=$1
dos=$2
out=$3
update=${4:-}
expected=$(cd "$(dirname "$0")" && pwd)/tour

# A build directory that cannot be written (read-only, another user's)
# does not stop the tour: its screens go to a directory of its own.
if ! mkdir -p "$out" 2>/dev/null || ! [ -w "$out" ]; then
    wanted=$out
    out=$(mktemp -d "${TMPDIR:-/tmp}/pcsim-tour-XXXXXX")
    echo "tour: cannot write in $wanted; the screens and pictures go to $out" >&2
fi
drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
for program in KAVREL.COM OSTRUM.COM GREET.COM KEYCODE.COM; do
    cp "$dos/$program" "$drive/"
done

# The moments: tick=name, and what each shows.  The monitor's moment falls
# in the half second it holds a call with a file name, here the shell's
# exec of GREET, so that the line shows a description and not only a
# number.
moments="150=1-installed 245=2-popup 400=3-dial 560=4-capture 640=5-back 720=6-captured-file 805=7-ostrum"
title() {
    case $1 in
        1-installed) echo "KAVREL is installed (resident, the modem answered)" ;;
        2-popup) echo "Alt-C: the terminal pops up over KEYCODE" ;;
        3-dial) echo "Alt-D 555-0100: the demo host answers" ;;
        4-capture) echo "Alt-L TOUR.CAP: capture on, a line echoed by the host" ;;
        5-back) echo "Alt-X: back at the interrupted program, as it was" ;;
        6-captured-file) echo "TYPE TOUR.CAP: the captured session" ;;
        7-ostrum) echo "OSTRUM, then GREET: the monitor names the program the shell starts (4Bh)" ;;
    esac
}

keys='{at 10}KAVREL{Enter}{at 160}KEYCODE{Enter}{at 200}a{at 220}{Alt-C}'
keys="$keys"'{at 250}{Alt-D}{at 262}555-0100{Enter}'
keys="$keys"'{at 410}{Alt-L}{at 420}TOUR.CAP{Enter}{at 440}2{Enter}{at 480}Hello from the tour{Enter}'
keys="$keys"'{at 570}{Alt-L}{at 600}{Alt-X}'
keys="$keys"'{at 650}{Esc}{at 670}TYPE TOUR.CAP{Enter}'
keys="$keys"'{at 730}CLS{Enter}{at 745}OSTRUM{Enter}{at 790}GREET{Enter}'

# Besides, the screen just before the pop-up, which Alt-X must bring back.
set -- --snapshot "215=$out/before-popup"
for moment in $moments; do
    set -- "$@" --snapshot "${moment%%=*}=$out/${moment#*=}"
done
"$pcsim" run --drive "$drive" --com1-peer modem --ansi on --keys "$keys" --ticks 880 "$@" >"$out/output.txt"

status=0
for moment in $moments; do
    name=${moment#*=}
    echo "=== $(title "$name") ($out/$name.png)"
    cat "$out/$name.txt"
    for part in txt attr; do
        if [ "$update" = --update ]; then
            cp "$out/$name.$part" "$expected/$name.$part"
        elif ! cmp -s "$out/$name.$part" "$expected/$name.$part"; then
            echo "*** this screen is not the expected $expected/$name.$part:"
            diff "$expected/$name.$part" "$out/$name.$part" || true
            status=1
        fi
    done
done
for part in txt attr; do
    if ! cmp -s "$out/before-popup.$part" "$out/5-back.$part"; then
        echo "*** after Alt-X the screen is not what it was before the pop-up ($part):"
        diff "$out/before-popup.$part" "$out/5-back.$part" || true
        status=1
    fi
done
[ $status -eq 0 ] && echo "=== the tour's $(echo $moments | wc -w) screens are as expected, and Alt-X gave back the screen as it was"
exit $status
