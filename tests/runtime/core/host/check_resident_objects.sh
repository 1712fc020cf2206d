#!/bin/sh
# A run-time object that a program names among its resident-only objects
# has its zeroed variables with the resident-only ones: past the stack, over
# the start-up code, inside what staying resident keeps (and not in the
# zeroed data, which the first rule of the script that matches would take).
#   check_resident_objects.sh PROGRAM.ELF VARIABLE
set -eu
elf=$1
variable=$2
address() { nm "$elf" | awk -v n="$1" '$3 == n { print $1 }'; }
at=$(address "$variable")
size=$(nm -S "$elf" | awk -v n="$variable" '$4 == n { print $2 }')
stack_top=$(address __stack_top)
startup=$(address __startup_start)
end=$(address __resident_end)
[ -n "$at" ] && [ -n "$size" ] || { echo "FAIL: $variable is not in $elf"; exit 1; }
at=$((0x$at)); size=$((0x$size))
if [ $at -lt $((0x$stack_top)) ] || [ $at -lt $((0x$startup)) ] || [ $((at + size)) -gt $((0x$end)) ]; then
    printf 'FAIL: %s at %04X (%d bytes), not between the stack top %s (start-up code at %s) and the resident end %s\n' \
        "$variable" $at $size "$stack_top" "$startup" "$end"
    exit 1
fi
printf '%s at %04X lies over the start-up code, inside the resident block\n' "$variable" $at
