#!/bin/sh
# The main job: the project's programs running in the emulated PC.  The
# monitor goes resident and a program making a few DOS calls runs under it;
# the final screen shows the monitor's service line.
set -eu
build=${1:-build}
exec "$build/pcsim/pcsim" run --screen "$build/dos/OSTRUM.COM" "$build/dos/DEMOCALL.COM"
