#!/bin/sh
# bench_strings: instruction counts of string, number and error operations,
# and the code and data that the start-up, error, string and number parts
# of the run-time take in a program that uses all of them.
#   bench_strings.sh PCSIM BENCHSTR.COM BENCHSTR.MAP
set -eu
pcsim=$1; program=$2; map=$3

out=$("$pcsim" run --marks "$program" | tr -d '\r')
mark() {
    printf '%s\n' "$out" | awk -v m="$1" '$1 == "mark" && $2 == m && $3 == "at" { print $5; exit }'
}
between() {  # first-mark last-mark
    a=$(mark "$1"); b=$(mark "$2")
    if [ -z "$a" ] || [ -z "$b" ]; then echo "bench_strings: marks missing" >&2; exit 1; fi
    echo $(( b - a - ${baseline:-0} ))
}
baseline=0
baseline=$(between 11 12)
concat=$(between 1 2)
compacting=$(between 3 4)
plain=$(between 5 6)
number=$(between 7 8)
message=$(between 9 10)
echo "(each count is less the $baseline instructions of two marks with nothing between)"
echo "StrConcat of two 40-character strings: $concat instructions"
echo "StrChar that compacts a full 2048-byte space (lowest text released, 31 texts of 62 characters moved): $compacting instructions"
echo "  the same StrChar with room: $plain instructions; the compaction: $(( compacting - plain )) instructions"
echo "NumToStr of -2147483648: $number instructions"
echo "ErrorMessage of 127: $message instructions"

# Section sizes per object file of these parts, from the linker map.
awk '
    function hex(text,    i, c, v) {
        v = 0; text = tolower(text); sub(/^0x/, "", text)
        for (i = 1; i <= length(text); i++) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
        return v
    }
    function object(path) { sub(/.*\(/, "", path); sub(/\)$/, "", path); return path }
    function add(section, size, path,    o, kind) {
        o = object(path)
        if (o !~ /^(startup|runtime_state|error_word|error_messages|error_messages_other|critical_error_flag|string_space|string_assignment|string_operations|string_find|string_tokens|number_text|long_arithmetic)\.cpp\.o$/) return
        if (section ~ /^\.text/) kind = "code"
        else if (section ~ /^\.rodata/) kind = "constants"
        else if (section ~ /^\.(data|bss)/) kind = "data"
        else return
        bytes[o, kind] += hex(size); total[kind] += hex(size); seen[o] = 1
    }
    /^ \.[a-z]/ {
        if (NF >= 4 && $2 ~ /^0x/) add($1, $3, $4)
        else { pending = $1 }
        next
    }
    pending != "" && /^ +0x[0-9a-f]+ +0x[0-9a-f]+ / { add(pending, $2, $3); pending = ""; next }
    { pending = "" }
    END {
        printf "code bytes of start-up, error word and messages, strings and numbers: %d code, %d constants, %d data (zeroed and initialised; the string space not counted)\n", total["code"], total["constants"], total["data"]
        n = 0
        for (o in seen) list[++n] = o
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (list[j] < list[i]) { t = list[i]; list[i] = list[j]; list[j] = t }
        for (i = 1; i <= n; i++) printf "  %-26s %5d code %5d constants %5d data\n", list[i], bytes[list[i], "code"], bytes[list[i], "constants"], bytes[list[i], "data"]
    }' "$map"
