#!/bin/sh
# make run: both programs as their users meet them, in the emulated PC.
# On a terminal: the PC at its DOS prompt in this terminal (pcsim shell),
# after a few lines on what to try.  Otherwise (CI, a pipe): the scripted
# tour (tools/tour.sh), which prints the screen at each key moment, writes
# the same screens as pictures in BUILD/tour and fails on a wrong screen.
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
pcsim="$build/pcsim/pcsim"
if [ -t 0 ] && [ -t 1 ]; then
    cat <<'HINTS'
The emulated PC starts at its DOS prompt, with KAVREL.COM and OSTRUM.COM on
drive C: and three small programs to run under them (GREET, DIRLIST,
KEYCODE).  Things to try, each command followed by Enter:

  KAVREL              install the pop-up terminal (the modem is on COM1)
  Alt-C               pop it up over whatever runs
  Alt-D, 555-0100     dial the built-in demo host (or host:port for a
                      real telnet host)
  Alt-L, a file name  capture the session; Alt-L again closes the file
  Alt-X               back to DOS, the screen as it was
  OSTRUM, then GREET  the monitor describes each DOS call on the top line
  Ctrl-]              leave (Ctrl-\ is Ctrl-Break, Ctrl-^ writes a picture)

HINTS
    printf 'Press Enter to start. '
    read -r _
    exec "$pcsim" shell
fi
exec "$here/tour.sh" "$pcsim" "$build/dos" "$build/tour"
