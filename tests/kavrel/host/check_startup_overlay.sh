#!/bin/sh
# Checks a program that lays resident-only variables over its start-up code
# (runtime/core/startup_only.h): nothing outside the start-up section and
# the program entry refers to the start-up section, so no code that runs
# once the program is resident can reach code that is gone by then.
#   check_startup_overlay.sh PROGRAM.ELF
set -eu
elf=$1
startup=$(objdump -t "$elf" | awk '$4 == ".startup" || $3 == ".startup" { print $NF }' | sort -u)
[ -n "$startup" ] || { echo "no start-up section in $elf" >&2; exit 1; }
objdump -r "$elf" | awk -v names="$startup" '
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; ++i) inside[list[i]] = 1; inside[".startup"] = 1 }
    /^RELOCATION RECORDS FOR/ { section = $4; gsub(/[\[\]:]/, "", section); next }
    section == ".startup" || section == ".entry" || NF < 3 || $1 == "OFFSET" { next }
    { target = $3; sub(/[+-]0x[0-9a-f]+$/, "", target) }
    target in inside { printf "%s+%s refers to start-up code %s\n", section, $1, $3; bad = 1 }
    END { exit bad }'
echo "no resident reference to the start-up code of $(basename "$elf")"
