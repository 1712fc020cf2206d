#!/bin/sh
# Copies a fixture program with its role byte changed.
#   patch_role.sh ELF COM OUTPUT ROLE
set -eu
elf=$1; com=$2; output=$3; role=$4
address=$(nm "$elf" | awk '$3 == "FixtureRole" { print $1 }')
[ -n "$address" ] || { echo "patch_role: no FixtureRole in $elf" >&2; exit 1; }
offset=$(( 0x$address - 0x100 ))
cp "$com" "$output.tmp"
printf '%s' "$role" | dd of="$output.tmp" bs=1 seek="$offset" conv=notrunc status=none
mv "$output.tmp" "$output"
