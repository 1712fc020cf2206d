#!/bin/sh
# Checks a DOS program's image for the two faults that start-up-only code
# and resident-only variables (runtime/core/startup_only.h) make possible,
# from the relocations the link kept (--emit-relocs):
#   - code that runs once the program is resident reaches start-up code,
#     constants or zeroed variables, which are gone by then.  What runs once
#     resident starts at a function whose address the program takes (a
#     pop-up routine, an interrupt handler, a hooked routine) and goes on
#     through every function that reaches another;
#   - the start-up code reaches a resident-only variable, which holds that
#     code until the program is resident;
#   - START_UP_LOW code (what runs once the block has been shrunk, before
#     the keep-process call) reaches start-up code or constants placed past
#     it, where DOS has written its control blocks by then.
# A function that tests the resident flag may name start-up constants: it
# reads them only while the flag is clear, before the program is resident
# (ErrorMessage's other block of messages; the test of the messages holds
# it to that).  Start-up code and start-up variables it may not name.
# Each fault is a line that names the functions from where it starts to
# what it reaches; the exit status is 1 when there is any.
#   check_startup_code.sh PROGRAM.ELF [NAME]
set -eu
elf=$1
name=${2:-$(basename "$elf")}
demangle=cat
command -v c++filt >/dev/null 2>&1 && demangle=c++filt
faults=$(mktemp)
trap 'rm -f "$faults"' EXIT
status=0

{ objdump -h "$elf" | awk '$1 ~ /^[0-9]+$/ { print "S", $2, $4, $6 }'
  # Functions and variables, and the labels of the assembly (no type, no
  # size: each reaches to the next symbol).
  objdump -t "$elf" | awk '$2 ~ /^[lg]$/ && NF == 6 && $3 != "d" && $4 ~ /^\.(text|startup|startup_bss|reuse|entry)$/ { print "Y", $4, $1, $5, $6, $3 }
                          $2 ~ /^[lg]$/ && NF == 5 && $3 ~ /^\.(text|startup|entry)$/ && $5 !~ /^\./ { print "Y", $3, $1, $4, $5, "-" }'
  objdump -r "$elf" | awk '/^RELOCATION RECORDS FOR/ { section = $4; gsub(/[\[\]:]/, "", section); next }
                          $1 ~ /^[0-9a-f]+$/ && NF == 3 { print "R", section, $1, $2, $3 }'
  od -v -A d -t u1 "$elf" | awk 'NF > 1 { printf "B %d", $1; for (i = 2; i <= NF; ++i) printf " %s", $i; printf "\n" }'
} | awk -v program="$name" '
    function hex(s,   i, v) { v = 0; for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    # The function or variable of `section` that holds address; "" for none.
    function owner(section, address,   i) {
        for (i = 1; i <= count; ++i)
            if (fsec[i] == section && address >= fstart[i] && (address < fstart[i] + fsize[i] || (fsize[i] == 0 && address == fstart[i]))) return fname[i]
        return ""
    }
    function word(at) { return byte[at] + 256 * byte[at + 1] }
    function dword(at) { return word(at) + 65536 * word(at + 2) }
    # The way from a root to name, through the functions that reached it.
    function way(name,   text) {
        text = name
        while (name in came_from) { name = came_from[name]; text = name " -> " text }
        return text
    }
    $1 == "S" { vma[$2] = hex($3); file_offset[$2] = hex($4) }
    $1 == "Y" { ++count; fsec[count] = $2; fstart[count] = hex($3); fsize[count] = hex($4); fname[count] = $5
                start_of[$5] = hex($3); section_of[$5] = $2; constant[$5] = ($6 == "O" && $2 == ".startup")
                if ($2 == ".reuse") reuse[$5] = 1; else in_startup[$5] = ($2 == ".startup" || $2 == ".startup_bss") }
    $1 == "R" { ++nrel; rsec[nrel] = $2; roff[nrel] = hex($3); rtype[nrel] = $4; rtarget[nrel] = $5 }
    $1 == "B" { for (i = 3; i <= NF; ++i) byte[$2 + i - 3] = $i + 0 }
    END {
        for (i = 1; i <= count; ++i) {
            if (fsize[i] != 0) continue
            end = vma[fsec[i]] + 65536
            for (j = 1; j <= count; ++j)
                if (fsec[j] == fsec[i] && fstart[j] > fstart[i] && fstart[j] < end) end = fstart[j]
            fsize[i] = end - fstart[i]
        }
        for (r = 1; r <= nrel; ++r) {
            if (!(rsec[r] in vma)) continue
            site = vma[rsec[r]] + roff[r]
            at = file_offset[rsec[r]] + roff[r]
            from = owner(rsec[r], site)
            # The address the relocation resolved to, as the image holds it.
            type = rtype[r]
            if (type == "R_386_16") address = word(at)
            else if (type == "R_386_32") address = dword(at) % 65536
            else if (type == "R_386_PC16") { v = word(at); if (v >= 32768) v -= 65536; address = (site + 2 + v) % 65536 }
            else if (type == "R_386_PC32") { v = dword(at); if (v >= 2147483648) v -= 4294967296; address = (site + 4 + v) % 65536 }
            else continue
            target = rtarget[r]
            if (target == "ResidentFlag" && from != "") tests_flag[from] = 1
            if (target ~ /^\./) target = owner(target, address)
            else if (!(target in section_of)) continue
            if (target == "") continue
            absolute = type !~ /PC/
            # An address of a function taken anywhere is where code that
            # runs later may start: a pop-up routine, a handler.  (A jump
            # table points inside its own function, never at its start.)
            if (absolute && (target in in_startup) && !in_startup[target] && address == start_of[target]) root[target] = 1
            if (from != "" && from != target) edges[from] = edges[from] " " target
            # What the start-up code runs: calls, and the variables it uses.
            if (from != "" && (!absolute || target in reuse)) calls[from] = calls[from] " " target
        }
        bad = 0
        # Once resident: from every root, through every reference.
        n = 0
        for (name in root) { queue[++n] = name; seen[name] = 1 }
        for (i = 1; i <= n; ++i) {
            k = split(edges[queue[i]], next_names, " ")
            for (j = 1; j <= k; ++j) {
                t = next_names[j]
                if (in_startup[t] && constant[t] && (queue[i] in tests_flag)) continue
                if (t in seen) continue
                seen[t] = 1; came_from[t] = queue[i]
                if (in_startup[t]) {
                    printf "%s: code that runs once the program is resident reaches start-up-only %s: %s\n", program, t, way(t)
                    bad = 1
                } else if (t in in_startup) queue[++n] = t
            }
        }
        # At start-up: from every start-up function, through the calls.
        split("", seen); split("", came_from); n = 0
        for (name in in_startup) if (in_startup[name]) { queue2[++n] = name; seen[name] = 1 }
        for (i = 1; i <= n; ++i) {
            k = split(calls[queue2[i]], next_names, " ")
            for (j = 1; j <= k; ++j) {
                t = next_names[j]
                if (t in seen) continue
                seen[t] = 1; came_from[t] = queue2[i]
                if (t in reuse) {
                    printf "%s: the start-up code uses resident-only %s, which holds start-up code until the program is resident: %s\n", program, t, way(t)
                    bad = 1
                } else if (t in in_startup) queue2[++n] = t
            }
        }
        # After the shrink: from the START_UP_LOW functions (the start of
        # the start-up section up to __startup_low_end), through every
        # reference and the resident code they reach.
        if ("__startup_low_end" in start_of) {
            low_end = start_of["__startup_low_end"]
            split("", seen); split("", came_from); n = 0
            for (name in in_startup)
                if (in_startup[name] && name !~ /^__/ && start_of[name] < low_end) { queue3[++n] = name; seen[name] = 1 }
            for (i = 1; i <= n; ++i) {
                k = split(edges[queue3[i]], next_names, " ")
                for (j = 1; j <= k; ++j) {
                    t = next_names[j]
                    if (t in seen) continue
                    seen[t] = 1; came_from[t] = queue3[i]
                    if (in_startup[t] && start_of[t] >= low_end && t !~ /^__/) {
                        printf "%s: start-up-low code reaches %s, start-up code placed past it, which the shrunk block has given back: %s\n", program, t, way(t)
                        bad = 1
                    } else if (t in in_startup) queue3[++n] = t
                }
            }
        }
        exit bad
    }' >"$faults" || status=1
$demangle <"$faults"
exit $status
