#!/bin/sh
# The tutorial's promises about its program: the source is at most 80 lines
# without its comments and blank lines, the block it keeps resident at most
# 6,144 bytes, and none of its start-up code stays in that block.
#   check_popclock_size.sh POPCLOCK.CPP POPCLOCK.ELF
set -eu
source=$1; elf=$2
lines=$(sed -e 's://.*$::' "$source" | grep -c '[^[:space:]]')
symbol() { nm "$elf" | sed -n "s/^\([0-9a-f]*\) . $1\$/\1/p"; }
block=$((0x$(symbol __resident_end)))
startup=$((0x$(symbol __startup_start)))
status=0
[ "$lines" -le 80 ] || { echo "FAIL: $source has $lines lines without comments, more than 80"; status=1; }
[ "$block" -le 6144 ] || { echo "FAIL: the resident block is $block bytes, more than 6,144"; status=1; }
[ "$startup" -ge "$block" ] || { echo "FAIL: $((block - startup)) bytes of start-up code stay in the resident block"; status=1; }
[ $status -eq 0 ] && echo "POPCLOCK: $lines lines without comments, a resident block of $block bytes, no start-up code in it"
exit $status
