#!/bin/sh
# pcsim shell as a user meets it, in a detached tmux session of a fixed
# size (100 x 30, whatever terminal runs the test): the prompt; KAVREL and
# its banner; Alt-C and the terminal's status line on row 25; Alt-D and a
# call to a loopback telnet host whose text shows without a trace of its
# option negotiation, which the modem answered; Alt-X back at the prompt;
# Ctrl-] ends the session with status 0 and the terminal's mode as it was.
#   check_shell_in_tmux.sh PCSIM TELNET_SERVER
set -eu
pcsim=$1
server=$2
work=$(mktemp -d)
sock="$work/tmux.sock"
server_pid=
cleanup() {
    tmux -S "$sock" kill-server 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- the screen:"
    tmux -S "$sock" capture-pane -p -t shell 2>/dev/null || true
    exit 1
}
screen() { tmux -S "$sock" capture-pane -p -t shell; }
# Waits up to $2 seconds (default 20) for the screen to show the text $1.
wait_for() {
    tries=$(( ${2:-20} * 10 ))
    while [ $tries -gt 0 ]; do
        if screen | grep -qF -- "$1"; then return 0; fi
        sleep 0.1
        tries=$((tries - 1))
    done
    fail "no '$1' on the screen"
}
row() { screen | sed -n "${1}p"; }
keys() { tmux -S "$sock" send-keys -t shell "$@"; }

"$server" "$work/port" "$work/received" &
server_pid=$!
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

# The session; afterwards its status and the terminal's mode.
tmux -S "$sock" new-session -d -s shell -x 100 -y 30 \
    "stty -a > '$work/before'; TMPDIR='$work' '$pcsim' shell; echo \$? > '$work/status'; stty -a > '$work/after'; sleep 60"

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
# The modem answered: DO ECHO, DO SUPPRESS-GO-AHEAD, WONT TERMINAL-TYPE.
answers=$(od -An -tu1 "$work/received" | tr -s ' \n' ' ')
echo "$answers" | grep -q '255 253 1 255 253 3 255 252 24' || fail "the host got '$answers'"

keys M-x
for _ in $(seq 50); do [ "$(screen)" = "$before_popup" ] && break; sleep 0.1; done
[ "$(screen)" = "$before_popup" ] || fail "Alt-X did not bring the prompt back as it was"

keys C-]
for _ in $(seq 100); do [ -f "$work/after" ] && break; sleep 0.1; done
[ -f "$work/after" ] || fail "Ctrl-] did not end the session"
[ "$(cat "$work/status")" = 0 ] || fail "pcsim shell ended with status $(cat "$work/status")"
cmp -s "$work/before" "$work/after" || fail "the terminal's mode was not put back: $(diff "$work/before" "$work/after")"
screen | grep -qF 'pcsim shell: session ended' || fail "no closing line"
echo "pcsim shell in tmux: prompt, KAVREL, Alt-C, a telnet call, Alt-X, Ctrl-]: as expected"
