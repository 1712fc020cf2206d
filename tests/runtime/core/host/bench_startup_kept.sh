#!/bin/sh
# bench_startup_kept: for each resident program, its start-up code, the
# resident-only variables laid over it, and the start-up bytes that stay in
# the block it keeps resident (code that no variable covers, below the end
# of that block); beside them what a layout with the zeroed data and the
# stack above the start-up code would keep of it (all of it that the
# resident-only variables do not cover).  From the linker's symbols.
#   bench_startup_kept.sh NAME=PROGRAM.ELF...
set -eu
for pair in "$@"; do
    name=${pair%%=*}; elf=${pair#*=}
    nm "$elf" | awk -v name="$name" '
        function hex(s,   i, v) { v = 0; s = tolower(s); for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
        $3 == "__startup_start" { start = hex($1) } $3 == "__startup_end" { end = hex($1) }
        $3 == "__resident_end" { resident = hex($1) }
        END {
            code = end - start
            # .reuse starts where the start-up code does; its end is what
            # the resident block keeps, less the paragraph rounding.
            cmd = "objdump -h '"$elf"'"
            while ((cmd | getline line) > 0) { split(line, f, " "); if (f[2] == ".reuse") reuse = hex(f[3]) }
            close(cmd)
            covered = start + reuse
            kept_to = end < resident ? end : resident
            kept = kept_to > covered ? kept_to - covered : 0
            above = code > reuse ? code - reuse : 0
            # Bytes after the last variable up to the paragraph the block
            # ends on are kept whatever they hold.
            rounding = (kept > 0 && resident - covered < 16) ? ", all in the rounding of the block to a paragraph" : ""
            printf "%-9s start-up code %5d bytes, resident-only variables over it %5d, start-up bytes kept resident %4d%s (a stack above the start-up code would keep %d); resident block %d bytes\n", name, code, reuse, kept, rounding, above, resident
        }'
done
