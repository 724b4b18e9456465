# Helpers of the end-to-end scripts in tools/, sourced by them: a tmux pane of their own on
# $socket, files in $tmp, and the users they make. POSIX sh.

# Ends the check with a message, and the file $also_show when one is named.
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${also_show:-}" ] && [ -f "$also_show" ]; then cat "$also_show" >&2; fi
  exit 1
}

# Runs a command again for a few seconds while it fails: useradd and its kin give up at once
# while another program (another test) holds the password files.
again() {
  tries=0
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || return 1
    sleep 0.05
  done
}

pane() { tmux -S "$socket" capture-pane -p -J; }

# Waits until the pane shows text, for up to $2 seconds (10 unless given); fails at once when the
# pane's command ends first.
wait_for() {
  tries=0
  until pane | grep -qF "$1"; do
    [ ! -s "$tmp/status" ] || fail "no \"$1\" in tmux before the end: $(pane)"
    tries=$((tries + 1))
    [ $tries -lt $((${2:-10} * 10)) ] || fail "no \"$1\" in tmux: $(pane)"
    sleep 0.1
  done
}

# Waits up to 10 s until the pane no longer shows text.
wait_without() {
  tries=0
  while pane | grep -qF "$1"; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "still \"$1\" in tmux: $(pane)"
    sleep 0.1
  done
}

# Starts a shell command in a fresh 80 x 25 tmux pane in directory $1, in the C.UTF-8 locale;
# wait_for_end waits for it. Each pane's server has a socket of its own: kill-server returns
# before the old server is gone, and a new session on its socket could reach it as it goes.
start_pane() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  panes=$((${panes:-0} + 1))
  socket=$tmp/tmux.$panes.sock
  rm -f "$tmp/status"
  LC_ALL=C.UTF-8 tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$1" \
    "export LC_ALL=C.UTF-8; $2; echo \$? >'$tmp/status'; sleep 60"
}

# Waits for the pane's command to end, for up to $1 seconds (10 unless given); its exit status
# in $status.
wait_for_end() {
  tries=0
  until [ -s "$tmp/status" ]; do
    tries=$((tries + 1))
    [ $tries -lt $((${1:-10} * 10)) ] || fail "the command did not end: $(pane)"
    sleep 0.1
  done
  status=$(cat "$tmp/status")
}
