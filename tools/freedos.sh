#!/bin/sh
# `make freedos`: the programs on FreeDOS in QEMU, in this terminal (QEMU's
# text display, -display curses).  A fresh copy of the boot floppy that
# FREEDOS_IMAGE names (by default ../shared/platforms/freedos722.img beside
# the project) gets the built KAVREL.COM and OSTRUM.COM and an AUTOEXEC.BAT
# that installs KAVREL; COM1 is pcsim's modem on a TCP port of its own, so
# that 555-0100 (the demo host) and host:port dial as in `pcsim shell`.
# Not on a terminal it says so and prints the commands to use by hand.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in
    /*) ;;
    *) build="$here/$build" ;;
esac
dos="$build/dos"
pcsim="$build/pcsim/pcsim"
image=${FREEDOS_IMAGE:-$here/../shared/platforms/freedos722.img}
if [ ! -f "$image" ]; then
    echo "make freedos: no FreeDOS boot floppy at $image."
    echo "Point FREEDOS_IMAGE at one (a 720 KB or 1.44 MB FreeDOS boot disk)."
    exit 1
fi
work="$build/freedos"
floppy="$work/freedos.img"
mkdir -p "$work"
# The floppy itself is never written: QEMU boots a copy, made afresh.
cp "$image" "$floppy"
chmod u+w "$floppy"
export MTOOLS_SKIP_CHECK=1
mcopy -o -i "$floppy" "$dos/KAVREL.COM" "$dos/OSTRUM.COM" ::/
printf '%s\r\n' '@echo off' 'set PATH=A:\FDOS;A:\' 'KAVREL' \
    'echo Alt-C pops the terminal up; there Alt-D dials 555-0100 or host:port.' \
    'echo OSTRUM starts the monitor.  To leave QEMU: Esc 2, then quit.' >"$work/AUTOEXEC.BAT"
mcopy -o -i "$floppy" "$work/AUTOEXEC.BAT" ::/AUTOEXEC.BAT

# The modem on a free port; its first line names the address.
"$pcsim" modem --listen 127.0.0.1:0 >"$work/modem.log" 2>&1 &
modem=$!
echo "$modem" >"$work/modem.pid"
stop_modem() {
    kill "$modem" 2>/dev/null || true
    wait "$modem" 2>/dev/null || true
}
trap stop_modem EXIT INT TERM HUP
address=""
for _ in $(seq 1 50); do
    address=$(sed -n 's/^pcsim modem: listening on //p' "$work/modem.log")
    [ -n "$address" ] && break
    sleep 0.1
done
if [ -z "$address" ]; then
    echo "make freedos: pcsim's modem did not start:"
    cat "$work/modem.log"
    exit 1
fi

set -- qemu-system-i386 -m 4 -nic none -drive "file=$floppy,format=raw,if=floppy" -boot a \
    -serial "tcp:$address"
if [ ! -t 0 ] || [ ! -t 1 ]; then
    echo "make freedos: not on a terminal, so QEMU's text display has nowhere to go."
    echo "pcsim's modem stands at $address for now; by hand, in a terminal:"
    echo
    echo "    $pcsim modem --listen 127.0.0.1:2300 &"
    echo "    $* -display curses" | sed "s/tcp:$address/tcp:127.0.0.1:2300/"
    exit 0
fi
"$@" -display curses
