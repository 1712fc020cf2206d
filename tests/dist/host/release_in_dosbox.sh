#!/bin/sh
# The floppy image in DOSBox, as a user would use it: imgmount'ed as A:,
# both programs run from it, COM1 on DOSBox's own modem.
#   - A:KAVREL installs, and the modem answers its reset (no warning);
#   - the memory chain (CHAIN.COM) shows it keeping the program block and
#     the receive buffer that the manual on the image gives, with its
#     interrupts;
#   - A:KAVREL again removes it, and the chain and the vectors are as they
#     were before;
#   - A:OSTRUM installs: its service line passes the monitor's own test
#     program (MONCALLS.COM), and the chain shows the manual's figure.
#   release_in_dosbox.sh CHAIN.COM MONCALLS.COM MAKE_RELEASE VERSION MANUAL KAVREL.COM KAVREL.ELF OSTRUM.COM OSTRUM.ELF
set -u
chain=$1; moncalls=$2; make_release=$3; version=$4; shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! "$make_release" "$work/release" "$@" >"$work/release.log" 2>&1; then
    cat "$work/release.log"
    echo "FAIL: make_release.sh failed"
    exit 1
fi
image=$work/release/kavrel-$version.img
mkdir "$work/c"
cp "$chain" "$work/c/CHAIN.COM"
cp "$moncalls" "$work/c/MONCALLS.COM"
mcopy -n -i "$image" ::KAVREL.TXT "$work/KAVREL.TXT"

. "$(dirname "$0")/../../support/host/dosbox_machine.sh"
{ dosbox_machine; cat <<CONF; } >"$work/dosbox.conf"
[serial]
serial1=modem listenport:0
[autoexec]
mount c "$work/c"
imgmount a "$image" -t floppy
c:
CHAIN > CHAIN0.TXT
A:KAVREL > KAVREL1.TXT
CHAIN > CHAIN1.TXT
A:KAVREL > KAVREL2.TXT
CHAIN > CHAIN2.TXT
A:OSTRUM
MONCALLS > MONCALLS.TXT
CHAIN > CHAIN3.TXT
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$work" \
    timeout -k 5 120 dosbox -conf "$work/dosbox.conf" -noconsole >"$work/dosbox.log" 2>&1 || {
    echo "FAIL: dosbox failed or timed out (status $?)"
    cat "$work/dosbox.log"
    exit 1
}
# out NAME: what a step wrote (DOSBox may give the file's name in any case).
out() {
    file=$(ls "$work/c" | grep -i -x "$1" || true)
    if [ -n "$file" ]; then tr -d '\r' <"$work/c/$file"; fi
}

# The figures of the manual's memory table, in bytes: block and buffer.
figure() { awk -v name="$1" -v column="$2" '{ sub(/\r$/, "") } $1 == name && $NF == "bytes" { v = $column; gsub(/,/, "", v); print v }' "$work/KAVREL.TXT"; }
# The chain's blocks of the program named in a block's name field: "SIZE
# kind" a line, kind "program" for the block behind the PSP, else "other".
blocks_of() {
    out "$1" | awk -v name="$2" '
        $1 == "block" { owner[$2] = $3; size[$2] = $4; label[$2] = $5 }
        END {
            for (b in owner) if (index(label[b], name) == 1 && sprintf("%04X", ("0x" b) + 1) == owner[b]) psp = owner[b]
            for (b in owner) if (owner[b] == psp)
                printf "%d %s\n", ("0x" size[b]) * 16, sprintf("%04X", ("0x" b) + 1) == psp ? "program" : "other"
        }'
}

kavrel_block=$(figure KAVREL.COM 2)
kavrel_buffer=$(figure KAVREL.COM 3)
ostrum_block=$(figure OSTRUM.COM 2)
[ -n "$kavrel_block" ] && [ -n "$kavrel_buffer" ] && [ -n "$ostrum_block" ] ||
    fail "the manual on the image has no memory table"

printf 'Kavrel %s Press ALT-C to Pop Up.\nInitializing Port - Standby\n' "$version" >"$work/installed.txt"
out KAVREL1.TXT | cmp -s - "$work/installed.txt" ||
    fail "A:KAVREL said: $(out KAVREL1.TXT | tr '\n' '|')"
blocks_of CHAIN1.TXT KAVREL >"$work/kavrel_blocks.txt"
grep -q -x "$kavrel_block program" "$work/kavrel_blocks.txt" ||
    fail "the chain does not show KAVREL's program block of $kavrel_block bytes: $(tr '\n' '|' <"$work/kavrel_blocks.txt")"
grep -q -x "$kavrel_buffer other" "$work/kavrel_blocks.txt" ||
    fail "the chain does not show KAVREL's receive buffer of $kavrel_buffer bytes: $(tr '\n' '|' <"$work/kavrel_blocks.txt")"
kavrel_segment=$(out CHAIN1.TXT | awk '$1 == "block" && index($5, "KAVREL") == 1 { print $3; exit }')
for vector in 08 09 0C 10 13 14 16 17 21 25 26 28; do
    out CHAIN1.TXT | grep -q "^vector $vector ${kavrel_segment:-none} " ||
        fail "vector $vector does not lead into KAVREL: $(out CHAIN1.TXT | grep "^vector $vector ")"
done

[ "$(out KAVREL2.TXT)" = "Kavrel removed from memory" ] || fail "A:KAVREL again said: $(out KAVREL2.TXT | tr '\n' '|')"
[ -n "$(out CHAIN0.TXT)" ] && [ "$(out CHAIN0.TXT)" = "$(out CHAIN2.TXT)" ] || {
    fail "the chain and the vectors after the removal are not those before the installation"
    out CHAIN0.TXT >"$work/before.txt"; out CHAIN2.TXT >"$work/after.txt"
    diff "$work/before.txt" "$work/after.txt"
}

out MONCALLS.TXT | grep -q -E '^cases: [1-9][0-9]* passed, 0 failed$' ||
    fail "the monitor's service line, under A:OSTRUM: $(out MONCALLS.TXT | tail -n 5 | tr '\n' '|')"
blocks_of CHAIN3.TXT OSTRUM >"$work/ostrum_blocks.txt"
grep -q -x "$ostrum_block program" "$work/ostrum_blocks.txt" ||
    fail "the chain does not show OSTRUM's program block of $ostrum_block bytes: $(tr '\n' '|' <"$work/ostrum_blocks.txt")"
ostrum_segment=$(out CHAIN3.TXT | awk '$1 == "block" && index($5, "OSTRUM") == 1 { print $3; exit }')
out CHAIN3.TXT | grep -q "^vector 21 ${ostrum_segment:-none} " || fail "vector 21 does not lead into OSTRUM"

if [ $failures -ne 0 ]; then
    echo "(DOSBox's log:)"; cat "$work/dosbox.log"
    exit 1
fi
echo "DOSBox: KAVREL and OSTRUM from the image, keeping $kavrel_block + $kavrel_buffer and $ostrum_block bytes as the manual says"
