#!/bin/sh
# check_reference.sh catches a reference that disagrees with the headers:
# on a copy of the tree's headers and reference it passes as they are, and
# fails, naming the operation, once an entry is gone, once a header declares
# an operation of its own, and once the reference lists one that no header
# declares.
#   check_reference_faults.sh CHECK SOURCE_DIR
set -u
check=$1; top=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

copy() {
    rm -rf "$work/tree"
    mkdir -p "$work/tree/docs"
    cp -r "$top/runtime" "$work/tree/runtime"
    cp "$top/docs/runtime.md" "$work/tree/docs/runtime.md"
}
# expect CASE PATTERN: the check on the copy says PATTERN and fails (or,
# with PATTERN "passes", passes).
expect() {
    if "$check" "$work/tree" >"$work/said" 2>&1; then passed=1; else passed=0; fi
    if [ "$2" = passes ]; then
        [ $passed = 1 ] || { echo "FAIL: $1: the check failed:"; cat "$work/said"; failures=$((failures + 1)); }
    elif [ $passed = 1 ] || ! grep -q -- "$2" "$work/said"; then
        echo "FAIL: $1: expected a failure saying \"$2\", got:"; cat "$work/said"; failures=$((failures + 1))
    fi
}

copy
expect "the tree as it is" passes
copy
sed -i '/^- `KeyCode ReadKey()`/d' "$work/tree/docs/runtime.md"
expect "an entry gone" "has no entry for ReadKey (runtime/core/keyboard.h)"
copy
printf '\n// Turns the screen round.\nvoid TurnScreen(int16_t degrees);\n' >>"$work/tree/runtime/core/screen.h"
expect "a header's new operation" "has no entry for TurnScreen (runtime/core/screen.h)"
copy
printf '\n- `void TurnScreen(int16_t degrees)` — turns the screen round.\n' >>"$work/tree/docs/runtime.md"
expect "an entry without an operation" "lists TurnScreen, which no public header of runtime/ declares"

[ $failures -eq 0 ] && echo "the reference check catches a missing entry, a new operation and an entry too many"
exit $failures
