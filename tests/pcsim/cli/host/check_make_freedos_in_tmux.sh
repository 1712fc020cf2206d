#!/bin/sh
# `make freedos` as a user meets it (tools/freedos.sh) in a detached tmux
# session of a fixed size: FreeDOS boots in QEMU's text display, KAVREL
# finds pcsim's modem on COM1 (no warning), Alt-C brings the terminal up,
# Alt-D 555-0100 reaches the demo host and its greeting shows; Alt-X, then
# QEMU's monitor (Esc 2) and quit end it, and the modem goes with it.  Not
# on a terminal it prints the commands instead.  Skipped (77) without
# FREEDOS_IMAGE.
#   check_make_freedos_in_tmux.sh BUILD_DIR FREEDOS_SCRIPT
set -eu
build=$1
script=$2
if [ -z "${FREEDOS_IMAGE:-}" ] || [ ! -f "$FREEDOS_IMAGE" ]; then
    echo "SKIP: FREEDOS_IMAGE is not set (the path of a FreeDOS boot floppy)"
    exit 77
fi
session=freedos
. "$(dirname "$0")/tmux_session.sh"

# Not on a terminal: the commands by hand, and nothing started.
out=$("$script" "$build" </dev/null 2>&1 | cat)
echo "$out" | grep -qF "not on a terminal" || fail "no word about the missing terminal: $out"
echo "$out" | grep -qF -- "-display curses" || fail "no QEMU command to run by hand: $out"

tmux -S "$sock" new-session -d -s freedos -x 100 -y 30 "$script $build; echo ENDED \$?; sleep 30"
shows_within "Kavrel 1.1 Press ALT-C to Pop Up." 60 || fail "FreeDOS did not boot into KAVREL"
shows_within "A:\\>" 20 || fail "no prompt"
screen | grep -qF "WARNING" && fail "KAVREL did not find the modem"
tmux -S "$sock" send-keys -t freedos M-c
shows_within "Alt-X-Exit  Alt-D-Dial" 10 || fail "Alt-C did not bring the terminal up"
tmux -S "$sock" send-keys -t freedos M-d
shows_within "Enter Number to Dial" 10 || fail "Alt-D asked for no number"
tmux -S "$sock" send-keys -t freedos "555-0100" Enter
shows_within "CONNECT" 20 || fail "the modem did not connect"
shows_within "Welcome to the pcsim demo host." 20 || fail "no greeting from the demo host"
tmux -S "$sock" send-keys -t freedos M-x
shows_within "A:\\>" 10 || fail "Alt-X did not give the prompt back"
# QEMU's monitor takes the keys once its prompt shows; typed before, they
# would go to FreeDOS.
tmux -S "$sock" send-keys -t freedos Escape 2
shows_within "(qemu)" 20 || fail "Esc 2 did not bring QEMU's monitor"
tmux -S "$sock" send-keys -t freedos "quit" Enter
shows_within "ENDED 0" 20 || fail "quit did not end make freedos"
modem=$(cat "$build/freedos/modem.pid")
kill -0 "$modem" 2>/dev/null && fail "the modem outlived QEMU"
echo "PASS"
