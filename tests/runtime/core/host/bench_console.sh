#!/bin/sh
# bench_screen_files: instruction counts of WriteAt (80 characters, on a VGA
# and on a CGA), CopyMemory of a ScreenImage, an idle ReadKey and a short
# PrintText, from the marks of CONBENCH.COM.
#   bench_console.sh PCSIM CONBENCH.COM
set -eu
pcsim=$1
program=$2
for adapter in vga cga; do
    "$pcsim" run --adapter "$adapter" --marks "$program" | tr -d '\r' | awk -v adapter="$adapter" '
        /^mark [0-9]+ at instruction [0-9]+$/ { at[$2] = $5 }
        END {
            printf "%s: WriteAt 80 characters      %d instructions\n", adapter, at[2] - at[1] - 1
            printf "%s: CopyMemory 4000 bytes      %d instructions\n", adapter, at[4] - at[3] - 1
            printf "%s: ReadKey, nothing waiting   %d instructions\n", adapter, at[6] - at[5] - 1
            printf "%s: PrintText 5 bytes (screen) %d instructions\n", adapter, at[8] - at[7] - 1
        }'
done
