# What the checks of pcsim in tmux share (sourced, not run): a scratch
# directory $work with a tmux server of its own on $sock, which every exit
# takes down, and the screen of its session $session (default "shell")
# read, waited on and typed into.  A script that starts more sets
# `cleanup_more` to a function the exit runs first.
work=$(mktemp -d)
sock="$work/tmux.sock"
session=${session:-shell}
cleanup() {
    if [ -n "${cleanup_more:-}" ]; then "$cleanup_more" || true; fi
    tmux -S "$sock" kill-server 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- the screen:"
    tmux -S "$sock" capture-pane -p -t "$session" 2>/dev/null || true
    exit 1
}
screen() { tmux -S "$sock" capture-pane -p -t "$session"; }
row() { screen | sed -n "${1}p"; }
keys() { tmux -S "$sock" send-keys -t "$session" "$@"; }
# Whether the screen shows the text $1 within $2 seconds (default 20).
shows_within() {
    tries=$(( ${2:-20} * 10 ))
    while [ $tries -gt 0 ]; do
        if screen | grep -qF -- "$1"; then return 0; fi
        sleep 0.1
        tries=$((tries - 1))
    done
    return 1
}
# The same, or the check fails.
wait_for() { shows_within "$@" || fail "no '$1' on the screen"; }
# Waits up to 10 seconds for the file $1.
wait_file() {
    for _ in $(seq 100); do [ -f "$1" ] && return 0; sleep 0.1; done
    return 1
}
