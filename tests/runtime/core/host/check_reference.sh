#!/bin/sh
# The reference of the run-time (docs/runtime.md) against its headers: every
# operation that a public header of runtime/ declares at file scope has an
# entry there ("- `signature` -- ..."), and every entry names an operation
# that a header declares.  The headers the reference names under "Internal
# headers" are left out.
#   check_reference.sh SOURCE_DIR
set -eu
top=$1
reference=$top/docs/runtime.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

internal=$(sed -n '/^## Internal headers/,$p' "$reference" | grep -o 'runtime/[a-z_/]*\.h' | sort -u)
for header in "$top"/runtime/*/*.h; do
    name=${header#"$top"/}
    printf '%s\n' "$internal" | grep -qx "$name" && continue
    # Declarations and inline definitions at file scope: a return type, the
    # name, its opening parenthesis.  Records, aliases and assertions are not
    # operations.
    grep -E '^(extern "C" )?(\[\[noreturn\]\] )?(STACK_ARGUMENTS )?((inline|SYSTEM_CALL|constexpr) )*[A-Za-z_][A-Za-z0-9_:<>&* ]*[ &*][A-Za-z_][A-Za-z0-9_]*\(' "$header" |
        grep -vE '^(return|typedef|using|struct|enum|static_assert|CHECK_LAYOUT)' |
        sed -E 's/^([^(]*[ &*])?([A-Za-z_][A-Za-z0-9_]*)\(.*/\2/' | sed "s|\$| $name|"
done | sort -u >"$work/declared"
awk '{ print $1 }' "$work/declared" | sort -u >"$work/declared.names"

grep -E '^- `[^`]*\(' "$reference" | sed -E 's/^- `([^(`]*[ &*])?([A-Za-z_][A-Za-z0-9_]*)\(.*/\2/' | sort -u >"$work/listed"

status=0
for missing in $(comm -23 "$work/declared.names" "$work/listed"); do
    echo "docs/runtime.md has no entry for $missing ($(awk -v n="$missing" '$1 == n { print $2 }' "$work/declared" | tr '\n' ' '| sed 's/ $//'))"
    status=1
done
for extra in $(comm -13 "$work/declared.names" "$work/listed"); do
    echo "docs/runtime.md lists $extra, which no public header of runtime/ declares"
    status=1
done
[ $status -eq 0 ] && echo "docs/runtime.md lists the $(wc -l <"$work/listed") operations of the public headers"
exit $status
