#!/bin/sh
# bench_resident: runs resident_bench with the symbol lists of both programs,
# then each program in DOSBox with the benchmark program after it, which
# reads the memory control block chain there.
#   bench_resident.sh BENCH RUN_IN_DOSBOX OSTRUM.ELF OSTRUM.COM KAVREL.ELF KAVREL.COM BENCHMON.COM FOREGND.COM
set -eu
bench=$1; dosbox=$2; ostrum_elf=$3; ostrum=$4; kavrel_elf=$5; kavrel=$6; benchmon=$7; foreground=$8
symbols=$(mktemp -d)
trap 'rm -rf "$symbols"' EXIT
nm -n "$ostrum_elf" > "$symbols/ostrum.nm"
nm -n "$kavrel_elf" > "$symbols/kavrel.nm"
"$bench" "$ostrum" "$symbols/ostrum.nm" "$kavrel" "$symbols/kavrel.nm" "$benchmon" "$foreground"

if ! command -v dosbox >/dev/null 2>&1; then
    echo "DOSBox: not installed, the chain not read there"
    exit 0
fi
for program in "$ostrum" "$kavrel"; do
    name=$(basename "$program")
    block=$("$dosbox" --timeout 120 "$program" "$benchmon" | tr -d '\r' | sed -n 's/^resident program block: //p')
    echo "DOSBox: $name keeps ${block:-no block found} (the memory chain read by BENCHMON.COM)"
done
