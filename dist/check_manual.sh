#!/bin/sh
# Checks the manual against the programs built from this tree, before a
# release is made of them:
#   - its memory table gives, for each program, the program block that
#     DOS keeps (the image, its zeroed data and its stack, in whole
#     paragraphs), the receive buffer the terminal asks DOS for, and their
#     sum, exactly as the build makes them;
#   - it is plain 7-bit text with lines of at most 79 characters, so that
#     TYPE shows it on an 80-column screen without wrapping;
#   - the terminal's banner carries the release's version.
#   check_manual.sh MANUAL VERSION KAVREL.COM KAVREL.ELF OSTRUM.COM OSTRUM.ELF
# Every disagreement is a line that says what to write where; the exit
# status is 1 when there is any.
set -eu
manual=$1; version=$2; kavrel=$3; kavrel_elf=$4; ostrum=$5; ostrum_elf=$6
failed=0

# The paragraphs DOS keeps for a resident program: everything up to the top
# of its stack or its last resident-only variable (the linker's
# __program_end, counted from the start of the PSP), a whole number of
# paragraphs, as staying resident asks of DOS.
program_block() {
    end=$(nm "$1" | sed -n 's/^\([0-9a-f]*\) . __program_end$/\1/p')
    if [ -z "$end" ]; then
        echo "check_manual: $1 has no __program_end" >&2
        exit 2
    fi
    echo $(( (0x$end + 15) / 16 * 16 ))
}

# The block the serial driver asks DOS for: the ring of the open string's
# RB option (128 bytes at least) and one paragraph more.
receive_buffer() {
    open=$(strings -n 8 "$1" | grep -o 'COM[1-4]:[0-9A-Z,]*' | head -n 1)
    ring=$(printf '%s\n' "$open" | tr ',' '\n' | sed -n 's/^RB\([0-9][0-9]*\)$/\1/p')
    if [ -z "$ring" ]; then
        echo "check_manual: no open string with an RB option in $1" >&2
        exit 2
    fi
    [ "$ring" -lt 128 ] && ring=128
    echo $(( (ring / 16 + 1) * 16 ))
}

kavrel_block=$(program_block "$kavrel_elf")
kavrel_buffer=$(receive_buffer "$kavrel")
ostrum_block=$(program_block "$ostrum_elf")

# check_row NAME BLOCK BUFFER: the manual's row for NAME, whose columns are
# the program block, the receive buffer ("-" for none) and the sum in bytes.
check_row() {
    awk -v name="$1" -v block="$2" -v buffer="$3" -v file="$manual" '
        function grouped(n,    s) {
            s = ""
            while (n >= 1000) { s = sprintf(",%03d", n % 1000) s; n = int(n / 1000) }
            return n s
        }
        BEGIN {
            total = block + (buffer == "-" ? 0 : buffer)
            # The row as the table lays it out.
            want = sprintf("    %-10s%10s%11s%11s bytes", name, grouped(block),
                           buffer == "-" ? "-" : grouped(buffer), grouped(total))
            kept = buffer == "-" ? grouped(block) " bytes (its program block)" : \
                   grouped(block) " + " grouped(buffer) " = " grouped(total) " bytes (program block, receive buffer, in all)"
        }
        { sub(/\r$/, "") }
        $1 == name && $NF == "bytes" {
            rows++
            if ($0 != want) {
                printf "%s:%d: the memory of %s is out of date: the build keeps %s.  " \
                       "Make the line read\n%s\n",
                       file, NR, name, kept, want
                bad = 1
            }
        }
        END {
            if (rows != 1) {
                printf "%s: %d lines give the memory of %s; there must be one, in the table " \
                       "of section 12:\n%s\n", file, rows, name, want
                bad = 1
            }
            exit bad
        }' "$manual" >&2 || failed=1
}

check_row KAVREL.COM "$kavrel_block" "$kavrel_buffer"
check_row OSTRUM.COM "$ostrum_block" -
if [ $failed -ne 0 ]; then
    echo "(The manual gives what the programs keep: a change to their size changes it in the same commit.)" >&2
fi

# Plain text that TYPE and MORE show as it stands.
LC_ALL=C awk -v file="$manual" '
    { sub(/\r$/, "") }
    /[^ -~]/ { printf "%s:%d: a character other than printable ASCII (a tab, or a byte above 7Eh)\n", file, NR; bad = 1 }
    length($0) > 79 { printf "%s:%d: %d characters; at most 79 fit an 80-column screen\n", file, NR, length($0); bad = 1 }
    END { exit bad }' "$manual" >&2 || failed=1

banner="Kavrel $version Press ALT-C to Pop Up."
if ! grep -q -F "$banner" "$kavrel"; then
    echo "check_manual: $kavrel does not print \"$banner\": the release's version and the program's differ" >&2
    failed=1
fi
if ! grep -q -F "$banner" "$manual"; then
    echo "$manual: the banner \"$banner\" is not in it" >&2
    failed=1
fi

if [ $failed -ne 0 ]; then exit 1; fi
echo "check_manual: $(basename "$manual") agrees with the build: KAVREL.COM keeps $kavrel_block + $kavrel_buffer bytes, OSTRUM.COM $ostrum_block"
