#!/bin/sh
# The main job: the project's programs running in the emulated PC.
# With the monitor built, it goes resident and a program making a few DOS
# calls runs under it; the final screen shows the monitor's service line.
set -eu
build=${1:-build}
pcsim="$build/pcsim/pcsim"
dos="$build/dos"
if [ -f "$dos/OSTRUM.COM" ] && [ -f "$dos/DEMOCALL.COM" ]; then
    exec "$pcsim" run --screen "$dos/OSTRUM.COM" "$dos/DEMOCALL.COM"
fi
exec "$pcsim" run --screen "$dos/HELLO.COM"
