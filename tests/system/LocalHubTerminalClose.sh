#!/usr/bin/env bash
# The local hub's run command typed into an interactive shell in a terminal
# (a tmux window: a pty, the shell's job in its foreground), and the window
# closed as closing a terminal window or losing an ssh session closes it
# (tmux kill-window: the kernel hangs the terminal up, the shell passes its
# hang-up on to its job and ends, and the kernel hangs up the job's process
# group). After each close nothing of the hub is left: no process with the
# root in its environment, none of its ports taken. Closed several times in
# one run, at each of these moments in turn:
#   up        once it printed its "up" line
#   mocks     while its mocks start, before the bus
#   bus       as it starts the bus and the manager
#   daemons   a second later, while the starter starts the daemons
#
#   LocalHubTerminalClose.sh <source folder> <build folder> <closes> <moment...>
set -euo pipefail
source_dir="$1"
build_dir="$2"
closes="$3"
moments=("${@:4}")
for moment in "${moments[@]}"; do
  case "$moment" in
    up | mocks | bus | daemons) ;;
    *)
      echo "no moment '$moment'; the moments: up mocks bus daemons" >&2
      exit 2
      ;;
  esac
done
command -v tmux >/dev/null || {
  echo "tmux is missing (scripts/setup.sh installs it)" >&2
  exit 1
}

work="$(mktemp -d /tmp/vesk-termclose-XXXXXX)"
socket="$work/tmux.socket"
source "$(dirname "$0")/../support/hub-stop.sh"
source "$source_dir/scripts/process-identity.sh"
cleanup() {
  tmux -S "$socket" kill-server 2>/dev/null || true
  stop_hub
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline $((140 * closes))

source "$(dirname "$0")/../support/hub-ports.sh"
reserve_port
telegram_port="$reserved_port"
ports=("$http_port" "$https_port" "$node_port" "$telegram_port")

fail() {
  echo "FAILED: $*"
  echo "--- the terminal showed:"
  cat "$terminal" 2>/dev/null || true
  exit 1
}

# The terminal server, with a window that stays while the test's windows
# come and go.
tmux -S "$socket" new-session -d -s hub -n idle "sleep 100000"

# bound <seconds>: sets deadline that far from now.
bound() {
  deadline=$((SECONDS + $1))
}

# await_file <path> <what>: until the file exists.
await_file() {
  bound 600
  until [ -e "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "close $close ($moment): not $2 within 600 s"
    sleep 0.05
  done
}

for ((close = 1; close <= closes; close++)); do
  moment="${moments[$(((close - 1) % ${#moments[@]}))]}"
  root="$work/hub-$close"
  mkdir "$root"
  terminal="$work/terminal-$close.log"
  : >"$terminal"
  hub_started "" "$root"
  # A login shell as a terminal window or an ssh session runs it, what it
  # shows also logged. Closed, it passes its hang-up on to the run command
  # and ends some milliseconds later, when the kernel hangs up the run
  # command's process group: two hang-ups, the second while the first one's
  # stop runs. (A shell that ends at once often gives only one.)
  tmux -S "$socket" new-window -t hub -n "close$close" \
    "env -i PATH=$PATH HOME=$work TERM=xterm bash --login -i"
  tmux -S "$socket" pipe-pane -t "hub:close$close" "cat >>$terminal"
  tmux -S "$socket" send-keys -t "hub:close$close" "VESK_ROOT=$root VESK_HUB_BUILD=$build_dir" \
    " VESK_HTTP_PORT=$http_port VESK_HTTPS_PORT=$https_port VESK_NODE_PORT=$node_port" \
    " VESK_TELEGRAM_PORT=$telegram_port bash $source_dir/scripts/run-hub.sh" Enter
  case "$moment" in
    up)
      bound 600
      until grep -q 'run-hub: up after' "$terminal"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "close $close: the hub is not up within 600 s"
        sleep 0.1
      done
      ;;
    mocks) await_file "$root/logs/cloudnode.log" "its mocks started" ;;
    bus) await_file "$root/logs/manager.log" "its bus started" ;;
    daemons)
      await_file "$root/logs/manager.log" "its bus started"
      sleep 1
      ;;
  esac
  read -r run_pid run_start run_boot <"$root/local-hub/run-hub" ||
    fail "close $close ($moment): no claim of the run command under $root/local-hub"
  tmux -S "$socket" kill-window -t "hub:close$close"
  closed=$SECONDS
  # The stop takes at most about two minutes (a program killed 15 s after
  # its SIGTERM, the sweep after 60 s): wait for all of it. The run command
  # ends only once all of it has ended.
  bound 300
  while :; do
    ran=0
    ! is_running "$run_pid" "$run_start" "$run_boot" || ran=1
    left="$(hub_left)"
    busy=()
    for port in "${ports[@]}"; do
      if (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        busy+=("$port")
      fi
    done
    [ -n "$left" ] || [ ${#busy[@]} -gt 0 ] || break
    [ "$ran" = 1 ] ||
      fail "close $close ($moment): the run command ended, and left: ${left:-nothing}; ports taken: ${busy[*]:-none}"
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "close $close ($moment): 300 s after the terminal closed, left: ${left:-nothing}; ports taken: ${busy[*]:-none}"
    sleep 0.2
  done
  echo "($SECONDS s) close $close ($moment): nothing of the hub left $((SECONDS - closed)) s after the terminal closed"
done
echo "closing the terminal stopped the whole hub $closes times, at these moments: ${moments[*]}"
