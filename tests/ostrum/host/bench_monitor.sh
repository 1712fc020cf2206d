#!/bin/sh
# bench_ostrum: the monitor's resident size and the instructions its routine
# adds to one DOS call without a name.
#   bench_monitor.sh PCSIM OSTRUM.ELF OSTRUM.COM BENCH.COM
set -eu
pcsim=$1; elf=$2; monitor=$3; bench=$4
top=$(nm "$elf" | awk '$3 == "__stack_top" { print $1 }')
paragraphs=$(( (0x$top + 15) / 16 ))
echo "ostrum resident size: $paragraphs paragraphs kept by function 31h = $(( paragraphs * 16 )) bytes (PSP included)"

alone=$("$pcsim" run --marks "$bench" | tr -d '\r')
with=$("$pcsim" run --marks "$monitor" "$bench" | tr -d '\r')
printf '%s\n' "$with" | grep '^resident program block' | sed 's/^/  measured: /'

mark() {  # output mark-number
    printf '%s\n' "$1" | awk -v m="$2" '$1 == "mark" && $2 == m && $3 == "at" { print $5; exit }'
}
for pair in "1 2 19h" "3 4 30h"; do
    set -- $pair
    a0=$(mark "$alone" "$1"); a1=$(mark "$alone" "$2")
    w0=$(mark "$with" "$1"); w1=$(mark "$with" "$2")
    if [ -z "$a0$a1" ] || [ -z "$w0$w1" ]; then
        echo "bench_ostrum: marks missing" >&2; exit 1
    fi
    plain=$(( a1 - a0 )); monitored=$(( w1 - w0 ))
    echo "DOS function $3: $plain instructions alone, $monitored with ostrum: $(( monitored - plain )) added by the routine"
done
