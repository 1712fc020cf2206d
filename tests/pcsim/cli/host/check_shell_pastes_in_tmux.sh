#!/bin/sh
# pcsim shell under the keys a user throws at it, in a detached tmux
# session: a paste of 300 characters at GREET's name prompt (the line
# fills, the BIOS's buffer fills and beeps, the extra keys are dropped, and
# the session goes on); a paste of 1000 at the DOS prompt broken off with
# Ctrl-\ at once; Ctrl-] leaving; the session's own drive directory gone
# afterwards, and a drive named with --drive (even ".") used and kept.
#   check_shell_pastes_in_tmux.sh PCSIM
set -eu
pcsim=$1
. "$(dirname "$0")/tmux_session.sh"

mkdir "$work/tmp"
tmux -S "$sock" new-session -d -s shell -x 100 -y 30 -c "$work" \
    "TMPDIR='$work/tmp' '$pcsim' shell 2>'$work/err'; echo \$? > '$work/status'; sleep 60"
wait_for 'C:\>'
ls "$work/tmp" | grep -q '^pcsim-drive-' || fail "no drive directory of the session's own"

keys GREET Enter
wait_for 'What is your name?'
keys -l "$(printf 'n%.0s' $(seq 300))"
# The keys come at the keyboard's pace, half a tick a byte: an Enter
# typed while the buffer is full is dropped too, so press it until one
# ends the line, as a user would once the beeping stops.
for _ in $(seq 40); do
    keys Enter
    sleep 1
    screen | grep -qF '! Nice to meet you.' && break
done
wait_for '! Nice to meet you.' 1
screen | grep -qF 'Hello, nnnnnnnnnn' || fail "GREET did not get the name"
keys CLS Enter VER Enter
wait_for 'pcsim DOS version'

# A long paste, then Ctrl-\: the break comes now, not after the paste.
keys -l "$(printf 'p%.0s' $(seq 1000))"
sleep 1
keys 'C-\'
wait_for '^C' 5
keys CLS Enter
sleep 1
keys VER Enter
wait_for 'pcsim DOS version' 10

keys C-]
wait_file "$work/status" || fail "Ctrl-] did not end the session"
[ "$(cat "$work/status")" = 0 ] || fail "status $(cat "$work/status"): $(cat "$work/err")"
[ -z "$(ls "$work/tmp")" ] || fail "the session's drive is still there: $(ls "$work/tmp")"
tmux -S "$sock" kill-session -t shell

# A drive named on the command line, "." too: used, and kept.
mkdir "$work/mine"
echo "mine" >"$work/mine/MARKER.TXT"
rm -f "$work/status"
tmux -S "$sock" new-session -d -s shell -x 100 -y 30 -c "$work/mine" \
    "TMPDIR='$work/tmp' '$pcsim' shell --drive . 2>'$work/err'; echo \$? > '$work/status'; sleep 60"
wait_for 'C:\>'
keys DIR Enter
wait_for 'MARKER'
keys C-]
wait_file "$work/status" || fail "Ctrl-] did not end the second session"
[ -f "$work/mine/MARKER.TXT" ] || fail "the named drive lost its file"
[ -z "$(ls "$work/tmp")" ] || fail "a drive directory was made although --drive named one"

echo "pcsim shell: pastes, Ctrl-\\ after a paste, and the drive directories: as expected"
