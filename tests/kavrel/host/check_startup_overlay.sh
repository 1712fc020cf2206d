#!/bin/sh
# Checks a program that lays resident-only variables over its start-up code
# (runtime/core/startup_only.h): nothing outside the start-up section and
# the program entry refers to the start-up section, so no code that runs
# once the program is resident can reach code that is gone by then.  The
# one exception is a function that tests the resident flag: it may name a
# start-up constant (by its symbol), which it reads only while the flag is
# clear.
#   check_startup_overlay.sh PROGRAM.ELF
set -eu
elf=$1
startup=$(objdump -t "$elf" | awk '$4 == ".startup" || $3 == ".startup" { print $NF }' | sort -u)
[ -n "$startup" ] || { echo "no start-up section in $elf" >&2; exit 1; }
{ objdump -h "$elf" | awk '$1 ~ /^[0-9]+$/ { print "S", $2, $4 }'
  objdump -t "$elf" | awk '$2 ~ /^[lg]$/ && NF == 6 && ($4 == ".text" || $4 == ".startup") { print "Y", $4, $1, $5, $6, $3 }'
  objdump -r "$elf" | awk '/^RELOCATION RECORDS FOR/ { section = $4; gsub(/[\[\]:]/, "", section); next }
                          $1 ~ /^[0-9a-f]+$/ && NF == 3 { print "R", section, $1, $3 }'
} | awk -v names="$startup" '
    function hex(s,   i, v) { v = 0; for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    function owner(section, address,   i) {
        for (i = 1; i <= count; ++i)
            if (fsec[i] == section && address >= fstart[i] && address < fstart[i] + fsize[i]) return fname[i]
        return ""
    }
    BEGIN { n = split(names, list, "\n"); for (i = 1; i <= n; ++i) inside[list[i]] = 1; inside[".startup"] = 1 }
    $1 == "S" { vma[$2] = hex($3) }
    $1 == "Y" { ++count; fsec[count] = $2; fstart[count] = hex($3); fsize[count] = hex($4); fname[count] = $5
                if ($2 == ".startup" && $6 == "O") constant[$5] = 1 }
    $1 == "R" && $2 != ".startup" && $2 != ".entry" { ++nrel; rsec[nrel] = $2; roff[nrel] = $3; rtarget[nrel] = $4 }
    END {
        for (r = 1; r <= nrel; ++r) {
            from[r] = owner(rsec[r], vma[rsec[r]] + hex(roff[r]))
            if (rtarget[r] == "ResidentFlag" && from[r] != "") tests_flag[from[r]] = 1
        }
        for (r = 1; r <= nrel; ++r) {
            target = rtarget[r]; sub(/[+-]0x[0-9a-f]+$/, "", target)
            if (!(target in inside)) continue
            if ((target in constant) && (from[r] in tests_flag)) continue
            printf "%s+%s refers to start-up code %s\n", rsec[r], roff[r], rtarget[r]; bad = 1
        }
        exit bad
    }'
echo "no resident reference to the start-up code of $(basename "$elf")"

# The other way round: nothing the start-up code runs, itself or through
# the functions it calls, uses a resident-only variable, which holds that
# code until the program is resident.
{ objdump -h "$elf" | awk '$1 ~ /^[0-9]+$/ { print "S", $2, $4 }'
  objdump -t "$elf" | awk '$2 ~ /^[lg]$/ && NF == 6 && ($4 == ".text" || $4 == ".startup" || $4 == ".reuse") { print "Y", $4, $1, $5, $6 }'
  objdump -r "$elf" | awk '/^RELOCATION RECORDS FOR/ { section = $4; gsub(/[\[\]:]/, "", section); next }
                          $1 ~ /^[0-9a-f]+$/ && NF == 3 { print "R", section, $1, $2, $3 }'
} | awk '
    function hex(s,   i, v) { v = 0; for (i = 1; i <= length(s); ++i) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
    function owner(section, address,   i) {
        for (i = 1; i <= count; ++i)
            if (fsec[i] == section && address >= fstart[i] && address < fstart[i] + fsize[i]) return fname[i]
        return ""
    }
    $1 == "S" { vma[$2] = hex($3) }
    $1 == "Y" && $2 == ".reuse" { reuse[$5] = 1 }
    $1 == "Y" && $2 != ".reuse" { ++count; fsec[count] = $2; fstart[count] = hex($3); fsize[count] = hex($4); fname[count] = $5; in_startup[$5] = ($2 == ".startup") }
    $1 == "R" { ++nrel; rsec[nrel] = $2; roff[nrel] = $3; rtype[nrel] = $4; rtarget[nrel] = $5 }
    END {
        for (r = 1; r <= nrel; ++r) {
            if (!(rsec[r] in vma) || (rsec[r] != ".text" && rsec[r] != ".startup")) continue
            from = owner(rsec[r], vma[rsec[r]] + hex(roff[r]))
            target = rtarget[r]; offset = 0
            if (match(target, /[+-]0x[0-9a-f]+$/)) {
                offset = hex(substr(target, RSTART + 3)); if (substr(target, RSTART, 1) == "-") offset = -offset
                target = substr(target, 1, RSTART - 1)
            }
            if (target == ".text" || target == ".startup") {
                if (rtype[r] == "R_386_PC16") offset += 2; else if (rtype[r] == "R_386_PC32") offset += 4
                target = owner(target, vma[target] + offset)
            }
            # A call is PC-relative; an absolute address of a function is
            # handed on (a pop-up routine, a handler), not run here.
            if (from != "" && target != "" && (rtype[r] ~ /PC/ || target in reuse)) edges[from] = edges[from] " " target
        }
        n = 0
        for (name in in_startup) if (in_startup[name]) { queue[++n] = name; seen[name] = 1 }
        for (i = 1; i <= n; ++i) {
            k = split(edges[queue[i]], next_names, " ")
            for (j = 1; j <= k; ++j) {
                t = next_names[j]
                if (t in reuse) { printf "start-up code reaches resident-only variable %s through %s\n", t, queue[i]; bad = 1 }
                if (!(t in seen) && t in in_startup) { seen[t] = 1; queue[++n] = t }
            }
        }
        exit bad
    }'
echo "no start-up use of the resident-only variables of $(basename "$elf")"
