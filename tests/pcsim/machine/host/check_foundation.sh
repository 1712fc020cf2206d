#!/bin/sh
# The foundation program in both platforms: what it wrote through DOS
# functions 09h and 40h must be the same in pcsim and in DOSBox, and in pcsim
# the cell it stored straight into B800h (row 3, column 5: '*') must show on
# the final screen.
#   check_foundation.sh PCSIM HELLO.COM
set -eu
pcsim=$1
program=$2
here=$(dirname "$0")
expected=$(printf 'Hello through function 09h\r\nHello through function 40h\r\n')

in_pcsim=$("$pcsim" run "$program")
if [ "$in_pcsim" != "$expected" ]; then
    echo "pcsim printed:"; printf '%s\n' "$in_pcsim" | od -c | head -20
    exit 1
fi

screen_file=$(mktemp)
trap 'rm -f "$screen_file"' EXIT
"$pcsim" run --screen "$program" >"$screen_file"
screen=$(cat "$screen_file")
# The screen is the last 25 lines, after what the program printed.
row3=$(tr -d '\r' <"$screen_file" | tail -n 25 | sed -n '3p')
cell=$(printf '%s' "$row3" | cut -c5)
if [ "$cell" != "*" ]; then
    echo "row 3 of the screen is '$row3', column 5 is '$cell', expected '*'"
    printf '%s\n' "$screen"
    exit 1
fi

in_dosbox=$("$here/../../../support/host/run_in_dosbox.sh" "$program")
if [ "$in_dosbox" != "$in_pcsim" ]; then
    echo "DOSBox printed something else:"; printf '%s\n' "$in_dosbox" | od -c | head -20
    exit 1
fi
echo "same output in pcsim and DOSBox; the cell shows on pcsim's screen"
