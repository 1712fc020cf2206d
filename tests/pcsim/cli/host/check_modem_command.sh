#!/bin/sh
# pcsim modem: its arguments, a line from DOSBox's nullmodem (when DOSBox
# is given) and one from QEMU's -serial tcp with FreeDOS (when
# FREEDOS_IMAGE names its floppy): MODEMTLK.COM resets the modem and dials
# the demo host.
#   check_modem_command.sh PCSIM MODEMTLK.COM [DOSBOX]
set -u
pcsim=$1; program=$2; dosbox=${3:-}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/pcsim_modem_command.XXXXXX")
modem_pid=""
trap '[ -n "$modem_pid" ] && kill "$modem_pid" 2>/dev/null; rm -rf "$tmp"' EXIT

# Bad arguments: a message and status 2.
for args in "" "--listen" "--listen nowhere" "--listen 127.0.0.1:99999" "--listen 127.0.0.1:0 --drive ." \
    "--listen 127.0.0.1:0 --phonebook $tmp/missing" "--listen 127.0.0.1:0 PROGRAM.COM"; do
    # shellcheck disable=SC2086
    "$pcsim" modem $args >"$tmp/out" 2>"$tmp/err"
    status=$?
    [ "$status" -eq 2 ] || fail "'$args': status $status"
    grep -q . "$tmp/err" || fail "'$args': no message"
done
"$pcsim" modem --help | grep -q "^usage: pcsim modem --listen" || fail "no usage text"

# The modem on a port of its own choosing; the first line names it.
"$pcsim" modem --listen 127.0.0.1:0 >"$tmp/listening" 2>"$tmp/modem.log" &
modem_pid=$!
for i in 1 2 3 4 5 6 7 8 9 10; do
    grep -q "listening on" "$tmp/listening" && break
    sleep 0.2
done
port=$(sed -n 's/^pcsim modem: listening on 127\.0\.0\.1:\([0-9][0-9]*\)$/\1/p' "$tmp/listening")
[ -n "$port" ] || fail "no address: $(cat "$tmp/listening" "$tmp/modem.log")"

if [ -n "$dosbox" ] && [ -n "$port" ]; then
    mkdir "$tmp/c"
    cp "$program" "$tmp/c/MODEMTLK.COM"
    . "$(dirname "$0")/../../../support/host/dosbox_machine.sh"
    { dosbox_machine; cat <<CONF; } >"$tmp/dosbox.conf"
[serial]
serial1=nullmodem server:127.0.0.1 port:$port transparent:1
[autoexec]
mount c "$tmp/c"
c:
MODEMTLK 555-0100 > OUT.TXT
exit
CONF
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME="$tmp" \
        timeout -k 5 60 "$dosbox" -conf "$tmp/dosbox.conf" -noconsole >"$tmp/dosbox.log" 2>&1 ||
        fail "dosbox: status $?: $(cat "$tmp/dosbox.log")"
    out=$(ls "$tmp/c" | grep -i '^OUT.TXT$' || true)
    text=""
    [ -n "$out" ] && text=$(tr -d '\r' <"$tmp/c/$out")
    printf "%s\n" "$text" | grep -qx "OK" || fail "dosbox: no OK after ATZ: $text"
    printf "%s\n" "$text" | grep -qx "CONNECT 1200" || fail "dosbox: no CONNECT 1200: $text"
    grep -q "line 1 connected" "$tmp/modem.log" || fail "no line connected: $(cat "$tmp/modem.log")"
fi

# QEMU's 16550 on the line, FreeDOS booted from a copy of its floppy with
# an AUTOEXEC.BAT of this test's own; the output file is read back with
# mtools once it is there.
if [ -n "${FREEDOS_IMAGE:-}" ] && [ -n "$port" ]; then
    cp "$FREEDOS_IMAGE" "$tmp/freedos.img"
    chmod u+w "$tmp/freedos.img"
    printf '@echo off\r\nA:\\MODEMTLK.COM 555-0100 > A:\\OUT.TXT\r\nREM done\r\n' >"$tmp/AUTOEXEC.BAT"
    mcopy -o -i "$tmp/freedos.img" "$tmp/AUTOEXEC.BAT" ::/AUTOEXEC.BAT &&
        mcopy -o -i "$tmp/freedos.img" "$program" ::/MODEMTLK.COM || fail "mtools could not prepare the floppy"
    timeout -k 5 60 qemu-system-i386 -m 4 -drive "file=$tmp/freedos.img,format=raw,if=floppy" -boot a \
        -display none -nodefaults -vga std -serial "tcp:127.0.0.1:$port" -monitor none >"$tmp/qemu.log" 2>&1 &
    qemu_pid=$!
    text=""
    for _ in $(seq 120); do
        sleep 0.5
        text=$(mtype -i "$tmp/freedos.img" ::/OUT.TXT 2>/dev/null | tr -d '\r')
        printf "%s\n" "$text" | grep -qx "CONNECT 1200" && break
    done
    kill "$qemu_pid" 2>/dev/null
    wait "$qemu_pid" 2>/dev/null
    printf "%s\n" "$text" | grep -qx "OK" || fail "qemu: no OK after ATZ: $text $(cat "$tmp/qemu.log")"
    printf "%s\n" "$text" | grep -qx "CONNECT 1200" || fail "qemu: no CONNECT 1200: $text"
else
    echo "pcsim modem: QEMU's line skipped (FREEDOS_IMAGE is not set)"
fi

kill "$modem_pid"
wait "$modem_pid"
status=$?
modem_pid=""
[ "$status" -eq 0 ] || fail "SIGTERM: status $status"

[ "$failures" -eq 0 ] && echo "pcsim modem: all checks passed"
[ "$failures" -eq 0 ]
