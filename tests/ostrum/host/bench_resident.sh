#!/bin/sh
# bench_resident: runs resident_bench with the symbol lists of both programs.
#   bench_resident.sh BENCH OSTRUM.ELF OSTRUM.COM KAVREL.ELF KAVREL.COM BENCHMON.COM FOREGND.COM
set -eu
bench=$1; ostrum_elf=$2; ostrum=$3; kavrel_elf=$4; kavrel=$5; benchmon=$6; foreground=$7
symbols=$(mktemp -d)
trap 'rm -rf "$symbols"' EXIT
nm -n "$ostrum_elf" > "$symbols/ostrum.nm"
nm -n "$kavrel_elf" > "$symbols/kavrel.nm"
"$bench" "$ostrum" "$symbols/ostrum.nm" "$kavrel" "$symbols/kavrel.nm" "$benchmon" "$foreground"
