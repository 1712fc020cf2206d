#!/bin/sh
# A manual that does not agree with the build stops the release: each case
# spoils a copy of the manual in one way, and make_release.sh must then
# fail, write nothing, and say what to change.  For a memory figure that is
# the line and the row as it must read, which is the row of the true
# manual (the release's own test holds that one to the build).
#   check_manual_faults.sh MAKE_RELEASE VERSION MANUAL KAVREL.COM KAVREL.ELF OSTRUM.COM OSTRUM.ELF
set -u
make_release=$1; version=$2; manual=$3; kavrel=$4; kavrel_elf=$5; ostrum=$6; ostrum_elf=$7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The spoilt rows are checked against the true manual's, so it must agree
# with the build itself first.
if ! "$(dirname "$make_release")/check_manual.sh" "$manual" "$version" "$kavrel" "$kavrel_elf" "$ostrum" "$ostrum_elf" \
        >"$work/true.txt" 2>&1; then
    cat "$work/true.txt"
    echo "FAIL: the manual itself disagrees with the build: change it as said above"
    exit 1
fi

kavrel_line=$(grep -n -E '^ +KAVREL\.COM .* bytes$' "$manual" | cut -d: -f1)
ostrum_line=$(grep -n -E '^ +OSTRUM\.COM .* bytes$' "$manual" | cut -d: -f1)
if [ -z "$kavrel_line" ] || [ -z "$ostrum_line" ]; then
    echo "FAIL: the manual has no memory rows to spoil"
    exit 1
fi
kavrel_row=$(sed -n "${kavrel_line}p" "$manual")
ostrum_row=$(sed -n "${ostrum_line}p" "$manual")

# spoil CASE AWK-PROGRAM [VERSION]: the release of the manual as the
# program leaves it, which must fail and write nothing.
n=0
spoil() {
    n=$((n + 1))
    case_name=$1
    awk "$2" "$manual" >"$work/manual$n.txt"
    if "$make_release" "$work/out$n" "${3:-$version}" "$work/manual$n.txt" \
           "$kavrel" "$kavrel_elf" "$ostrum" "$ostrum_elf" >"$work/said$n.txt" 2>&1; then
        echo "FAIL: $case_name: the release was made"
        failures=$((failures + 1))
    elif [ -n "$(ls -A "$work/out$n" 2>/dev/null)" ]; then
        echo "FAIL: $case_name: files were written: $(ls "$work/out$n")"
        failures=$((failures + 1))
    fi
}
# said TEXT [WHOLE]: what the last case said holds TEXT (as a whole line
# with WHOLE).
said() {
    if ! grep -q -F ${2:+-x} -- "$1" "$work/said$n.txt"; then
        echo "FAIL: $case_name: \"$1\" not in what it said:"
        sed 's/^/    /' "$work/said$n.txt"
        failures=$((failures + 1))
    fi
}

# One figure off at a time, in every column of both rows, the layout kept:
# the line named, the row as it must read.
add='function add(k, d,   i, p, at, width, v, s) {
         p = 0
         for (i = 1; i <= k; i++) {
             match(substr($0, p + 1), /[^ ]+/)
             at = p + RSTART; width = RLENGTH; p = at + width - 1
         }
         v = substr($0, at, width); gsub(/,/, "", v); v += d; s = ""
         while (v >= 1000) { s = sprintf(",%03d", v % 1000) s; v = int(v / 1000) }
         $0 = substr($0, 1, at - 1) sprintf("%" width "s", v s) substr($0, at + width)
     }'
for figure in "KAVREL.COM 2 16 program block" "KAVREL.COM 3 -16 receive buffer" "KAVREL.COM 4 16 sum" \
              "OSTRUM.COM 2 -16 program block" "OSTRUM.COM 4 16 sum"; do
    # shellcheck disable=SC2086
    set -- $figure
    row=$1; field=$2; delta=$3; shift 3
    spoil "$row's $* off by $delta" \
        "$add \$1 == \"$row\" && \$NF == \"bytes\" { add($field, $delta) } { print }"
    if [ "$row" = KAVREL.COM ]; then line=$kavrel_line; want=$kavrel_row; else line=$ostrum_line; want=$ostrum_row; fi
    said "$work/manual$n.txt:$line: the memory of $row is out of date"
    said "$want" whole
done

# The figures right, the form not: no thousands separator; the row twice;
# the row missing.
spoil "KAVREL.COM's figures without separators" '$1 == "KAVREL.COM" && $NF == "bytes" { gsub(/,/, "") } { print }'
said "$work/manual$n.txt:$kavrel_line: the memory of KAVREL.COM is out of date"
said "$kavrel_row" whole
spoil "KAVREL.COM's row twice" '{ print } $1 == "KAVREL.COM" && $NF == "bytes" { print }'
said "$work/manual$n.txt: 2 lines give the memory of KAVREL.COM"
spoil "no row for OSTRUM.COM" '!($1 == "OSTRUM.COM" && $NF == "bytes") { print }'
said "$work/manual$n.txt: 0 lines give the memory of OSTRUM.COM"
said "$ostrum_row" whole

# Text that an 80-column DOS screen does not show as written.
spoil "a line of 80 characters" 'NR == 3 { printf "%80s\n", "x"; next } { print }'
said "$work/manual$n.txt:3: 80 characters; at most 79 fit an 80-column screen"
spoil "a tab" 'NR == 5 { print "\tindented"; next } { print }'
said "$work/manual$n.txt:5: a character other than printable ASCII"
spoil "a byte above 7Eh" 'NR == 7 { print "caf\303\251"; next } { print }'
said "$work/manual$n.txt:7: a character other than printable ASCII"

# Another version than the terminal's banner.
spoil "version 9.9" '{ print }' 9.9
said "does not print \"Kavrel 9.9 Press ALT-C to Pop Up.\""

if [ $failures -ne 0 ]; then exit 1; fi
echo "manual faults: all $n spoilt manuals stopped the release, with the line to change"
