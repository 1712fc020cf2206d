#!/bin/sh
# pcsim shell as a user meets it, through `make run` on a terminal
# (tools/demo.sh) in a detached tmux session of a fixed size (100 x 30,
# whatever terminal runs the test): the hints and Enter; the prompt; KAVREL
# and its banner; Alt-C and the terminal's status line on row 25; Alt-D and
# a call to a loopback telnet host whose text shows without a trace of its
# option negotiation, which the modem answered, and its ESC[1;31mRED in
# bright red through the ANSI console; Alt-H; Alt-D 555-0100 and
# the demo host's greeting; Alt-X back at the prompt exactly as it was;
# Ctrl-^ writes a picture; Ctrl-] ends the session with status 0 and the
# terminal's mode as it was.  Then the ways a session cannot start or ends
# early: no terminal, a terminal too small, a signal (the mode put back);
# and pcsim run --picture.
#   check_shell_in_tmux.sh BUILD_DIR DEMO_SCRIPT TELNET_SERVER
set -eu
build=$1
demo=$2
server=$3
pcsim="$build/pcsim/pcsim"
server_pid=
stop_server() { [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null; }
cleanup_more=stop_server
. "$(dirname "$0")/tmux_session.sh"

"$server" "$work/port" "$work/received" &
server_pid=$!
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

# The session; afterwards its status and the terminal's mode.
tmux -S "$sock" new-session -d -s shell -x 100 -y 30 -c "$work" \
    "stty -a > '$work/before'; TMPDIR='$work' '$demo' '$build'; echo \$? > '$work/status'; stty -a > '$work/after'; sleep 60"

wait_for 'Press Enter to start.'
screen | grep -qF 'Alt-D, 555-0100' || fail "the hints do not say how to dial the demo host"
keys Enter
wait_for 'C:\>'
row 26 | grep -qF 'Ctrl-] leaves' || fail "row 26 does not say how to leave"
keys KAVREL Enter
wait_for 'Kavrel 1.1 Press ALT-C to Pop Up.'
# The modem check takes its 72 ticks (4 s); then the prompt is back.
for _ in $(seq 100); do [ "$(row 4)" = 'C:\>' ] && break; sleep 0.1; done
[ "$(row 4)" = 'C:\>' ] || fail "no prompt after KAVREL"
before_popup=$(screen)

keys M-c
wait_for 'Alt-X-Exit'
row 25 | grep -qF 'Alt-X-Exit  Alt-D-Dial' || fail "the status line is not on row 25"

keys M-d
wait_for 'Enter Number to Dial'
keys "127.0.0.1:$port" Enter
wait_for 'Hello from the loopback host'
# The negotiation (FFh FBh 01h ... in code page 437: blank, √ and the
# control-code glyphs) must not reach the screen.
hello=$(screen | grep -F 'Hello from the loopback host')
[ "$hello" = 'Hello from the loopback host' ] || fail "the host's line has more on it: '$hello'"
if screen | grep -q '[√²☺♥↑]'; then fail "negotiation bytes on the screen"; fi
# The host's ESC[1;31m reaches the screen as bright red (attribute 0Ch,
# the terminal's colour 91), and nothing of the sequence shows.
wait_for 'RED and plain'
[ "$(screen | grep -F 'and plain')" = 'RED and plain' ] || fail "the host's colour sequence shows: '$(screen | grep -F 'and plain')'"
tmux -S "$sock" capture-pane -e -p -t shell | grep -q "$(printf '\033')\[[0-9;]*91[0-9;]*mRED" ||
    fail "RED is not bright red: $(tmux -S "$sock" capture-pane -e -p -t shell | grep -F 'and plain' | od -c | head -5)"
# The modem answered: DO ECHO, DO SUPPRESS-GO-AHEAD, WONT TERMINAL-TYPE.
answers=$(od -An -tu1 "$work/received" | tr -s ' \n' ' ')
echo "$answers" | grep -q '255 253 1 255 253 3 255 252 24' || fail "the host got '$answers'"

# Alt-H: +++ (after the guard second of quiet since the connect), ATH.
sleep 1.5
keys M-h
wait_file "$work/received.closed" || fail "hanging up did not close the connection"
wait_for 'ATH'

keys M-d
wait_for 'Enter Number to Dial'
keys 555-0100 Enter
wait_for 'Welcome to the pcsim demo host.'
wait_for 'Choice:'

keys M-x
for _ in $(seq 50); do [ "$(screen)" = "$before_popup" ] && break; sleep 0.1; done
[ "$(screen)" = "$before_popup" ] || fail "Alt-X did not bring the prompt back as it was"

keys C-^
wait_for 'wrote pcsim-1.png'
[ -s "$work/pcsim-1.png" ] || fail "Ctrl-^ wrote no picture"

keys C-]
wait_file "$work/after" || fail "Ctrl-] did not end the session"
[ "$(cat "$work/status")" = 0 ] || fail "pcsim shell ended with status $(cat "$work/status")"
cmp -s "$work/before" "$work/after" || fail "the terminal's mode was not put back: $(diff "$work/before" "$work/after")"
screen | grep -qF 'pcsim shell: session ended' || fail "no closing line"
tmux -S "$sock" kill-session -t shell

# No terminal: a message, status 2.
if "$pcsim" shell </dev/null >"$work/out" 2>&1; then fail "pcsim shell ran without a terminal"; fi
grep -qF 'standard input is not a terminal' "$work/out" || fail "no message without a terminal: $(cat "$work/out")"

# pcsim run --picture: the final screen as a PNG of 640 x 400 (8 x 16 cells).
mkdir "$work/c"
"$pcsim" run --drive "$work/c" --keys 'VER{Enter}' --ticks 60 --picture "$work/ver.png" >/dev/null
header=$(od -An -tx1 -N24 "$work/ver.png" | tr -d ' \n')
[ "$header" = 89504e470d0a1a0a0000000d494844520000028000000190 ] || fail "--picture wrote no 640 x 400 PNG: $header"

# A terminal smaller than the PC's screen: a message, not a screen.
tmux -S "$sock" new-session -d -s shell -x 70 -y 20 \
    "TMPDIR='$work' '$pcsim' shell; echo \$? > '$work/small'; sleep 60"
wait_file "$work/small" || fail "pcsim shell kept going in a small terminal"
[ "$(cat "$work/small")" = 2 ] || fail "status $(cat "$work/small") in a small terminal"
wait_for 'the terminal is 70 x 20;'
tmux -S "$sock" kill-session -t shell

# A signal ends the session with the terminal put back.
rm -f "$work/before" "$work/after"
tmux -S "$sock" new-session -d -s shell -x 100 -y 30 \
    "stty -a > '$work/before'; TMPDIR='$work' sh -c 'echo \$\$ > $work/pid; exec $pcsim shell'; stty -a > '$work/after'; sleep 60"
wait_for 'C:\>'
kill -TERM "$(cat "$work/pid")"
wait_file "$work/after" || fail "SIGTERM did not end the session"
cmp -s "$work/before" "$work/after" || fail "after SIGTERM the terminal's mode was not put back"

echo "pcsim shell in tmux: make run's hints, the prompt, KAVREL, Alt-C, a telnet call, the demo host, Alt-X, a picture, Ctrl-], and the refusals and a signal: as expected"
