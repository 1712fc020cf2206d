#!/bin/sh
# pcsim's layers are kept apart by the build: a source of one layer sees
# only its own headers and those of the layers below it.  Each case below
# compiles a one-line source as a file of LAYER would be compiled (that
# library's include path, nothing else) and checks that the include of
# HEADER compiles when it runs down the layers and fails, for want of the
# header, when it runs up or sideways.
#
#   check_layers.sh COMPILER LAYER=INCLUDE-DIRS... -- CASES...
# with each case LAYER:HEADER:ok|refused.
set -u
compiler=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
layers=""
while [ "$1" != "--" ]; do
    name=${1%%=*}
    # The include path arrives as one ;-separated list.
    echo "${1#*=}" | tr ';' '\n' | sed '/^$/d; s/^/-I/' >"$scratch/$name.flags"
    layers="$layers $name"
    shift
done
shift
failed=0
for case in "$@"; do
    layer=${case%%:*}
    rest=${case#*:}
    header=${rest%%:*}
    expected=${rest#*:}
    printf '#include "%s"\n' "$header" >"$scratch/probe.cpp"
    if $compiler -std=c++20 -fsyntax-only $(cat "$scratch/$layer.flags") "$scratch/probe.cpp" \
        >"$scratch/out" 2>&1; then
        got=ok
    elif grep -q "$header: No such file" "$scratch/out"; then
        got=refused
    else
        got="a compile error of another kind"
    fi
    if [ "$got" != "$expected" ]; then
        echo "FAIL: $header from $layer: expected $expected, got $got"
        sed 's/^/    /' "$scratch/out" | head -5
        failed=$((failed + 1))
    fi
done
echo "cases: $(($# - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
