#!/bin/sh
# The serial options of the command line: a program talking to the built-in
# modem, to scripted answers and to a script file, and the serial log.
#   check_serial_options.sh PCSIM MODEMTLK.COM
set -u
pcsim=$1; program=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tmp=${TMPDIR:-/tmp}/pcsim_serial_cmdline.$$
mkdir -p "$tmp"
trap 'rm -rf "$tmp"' EXIT

out=$("$pcsim" run --com1-peer modem --serial-log "$program" 2>&1) || fail "modem run: status $?: $out"
text=$(printf "%s\n" "$out" | tr -d '\r')
printf "%s\n" "$text" | grep -qx "ATZ" || fail "modem: no echo of ATZ: $out"
printf "%s\n" "$text" | grep -qx "CONNECT 1200" || fail "modem: no CONNECT 1200: $out"
printf "%s\n" "$out" | grep -q '^COM1 tick [0-9.]*: program sent "ATZ\\r"$' || fail "log: no ATZ line: $out"
printf "%s\n" "$out" | grep -q '^COM1 tick [0-9.]*: program sent "ATDT5551234\\r"$' || fail "log: no dial line: $out"
printf "%s\n" "$out" | grep -q '^COM1 tick [0-9.]*: DTR on, RTS on$' || fail "log: no DTR/RTS line: $out"

out=$("$pcsim" run --com1-peer modem --modem-dial-ticks 5 --serial-log "$program" 2>&1) || fail "quick dial: status $?"
tick=$(printf "%s\n" "$out" | sed -n 's/^COM1 tick \([0-9]*\)\.[0-9]*: device sent "\\r\\nCONNECT 1200\\r\\n"$/\1/p')
[ -n "$tick" ] && [ "$tick" -lt 10 ] || fail "quick dial: CONNECT at tick '$tick': $out"

out=$("$pcsim" run --com1-peer modem --modem-dial busy "$program" 2>&1) || fail "busy run: status $?"
printf "%s\n" "$out" | tr -d '\r' | grep -qx "BUSY" || fail "modem: no BUSY: $out"

out=$("$pcsim" run --serial-reply 'ATZ\r=\r\nOK\r\n' --com1-reply 'ATDT5551234\r=\r\nNO CARRIER\r\n' "$program" 2>&1) ||
    fail "reply run: status $?"
[ "$(printf "%s\n" "$out" | tr -d '\r' | grep -c .)" -eq 2 ] || fail "replies: $out"
printf "%s\n" "$out" | tr -d '\r' | grep -qx "NO CARRIER" || fail "replies: no NO CARRIER: $out"

printf '# answers\nreply ATZ\\r=\\r\\nOK\\r\\n\nreply-delay 5\nreply 1234\\r=\\r\\nCONNECT 2400\\r\\n\n' >"$tmp/dev.txt"
out=$("$pcsim" run --com1-script "$tmp/dev.txt" "$program" 2>&1) || fail "script run: status $?"
printf "%s\n" "$out" | tr -d '\r' | grep -qx "CONNECT 2400" || fail "script: no CONNECT 2400: $out"

printf 'reply ATZ\n' >"$tmp/bad.txt"
err=$("$pcsim" run --com1-script "$tmp/bad.txt" "$program" 2>&1) && fail "a bad script was accepted"
printf "%s\n" "$err" | grep -q "line 1: a reply needs TRIGGER=ANSWER" || fail "bad script message: $err"
"$pcsim" run --com5-peer modem "$program" >/dev/null 2>&1 && fail "--com5-peer was accepted"
"$pcsim" run --com1-peer phone "$program" >/dev/null 2>&1 && fail "--com1-peer phone was accepted"
"$pcsim" run --com3-reply 'a=b' "$program" >/dev/null 2>&1 && fail "a reply on a missing COM3 was accepted"
out=$("$pcsim" run --com3-base 0x3e8 --com3-reply 'a=b' "$program" 2>&1) || fail "COM3 at 3E8h refused: $out"

[ $failures -eq 0 ] && echo "serial command line: all checks passed"
exit $failures
