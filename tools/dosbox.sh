#!/bin/sh
# `make dosbox`: the terminal in DOSBox, in a window.  Drive C: holds the
# built KAVREL.COM and OSTRUM.COM (and takes the capture files), COM1 is
# DOSBox's own modem, and the autoexec installs KAVREL.  Without a display
# it says so and prints the configuration to use by hand.
set -eu
build=${1:-build}
dos="$build/dos"
here=$(cd "$(dirname "$0")/.." && pwd)
case "$build" in
    /*) ;;
    *) build="$here/$build"; dos="$build/dos" ;;
esac
drive="$build/dosbox/c"
conf="$build/dosbox/dosbox.conf"
mkdir -p "$drive"
cp "$dos/KAVREL.COM" "$dos/OSTRUM.COM" "$drive/"
cat >"$conf" <<CONF
[dosbox]
machine=svga_s3
[cpu]
cputype=386
cycles=max
[serial]
# COM1 is DOSBox's modem; listenport:0 keeps it from taking calls.
serial1=modem listenport:0
[autoexec]
mount c "$drive"
c:
KAVREL
@echo Alt-C pops the terminal up; there Alt-D asks for host:port to dial.
CONF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "make dosbox: there is no display to open DOSBox's window on."
    echo "Run it by hand where there is one, with this configuration ($conf):"
    echo
    cat "$conf"
    echo
    echo "    dosbox -conf $conf"
    exit 0
fi
exec dosbox -conf "$conf"
