#!/usr/bin/env bash
# Starts the local hub with scripts/run-hub.sh on a built tree while the port
# chosen for one of its mocks (VESK_TELEGRAM_PORT, VESK_NODE_PORT) or for the
# web portal (VESK_HTTP_PORT, VESK_HTTPS_PORT) is held by another program: the
# run command must end with an error that names the program, the port, the
# reason and the program's log, never print "up", and leave no process of its
# root behind.
#
#   LocalHubTakenPort.sh <source folder> <build folder>
set -euo pipefail
source_dir="$1"
build_dir="$2"

work="$(mktemp -d /tmp/vesk-takenport-XXXXXX)"
root=""
holder=""
source "$(dirname "$0")/../support/hub-stop.sh"
cleanup() {
  stop_hub
  [ -z "$holder" ] || kill -TERM "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline 840

source "$(dirname "$0")/../support/hub-ports.sh"
reserve_port
taken_port="$reserved_port"

fail() {
  echo "FAILED: $*"
  echo "--- run-hub.sh said:"
  cat "$work/run-hub.out" 2>/dev/null || true
  exit 1
}

# Another program listens on the port.
/usr/bin/python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen()
open(sys.argv[2], "w").close()
time.sleep(3600)
' "$taken_port" "$work/holding" &
holder=$!
for _ in $(seq 1 600); do
  [ -e "$work/holding" ] && break
  kill -0 "$holder" 2>/dev/null || fail "the port $taken_port could not be held"
  sleep 0.1
done

# setting, what the error names, its log. veskHttpd fails only once the
# daemons have started.
cases=(
  "VESK_TELEGRAM_PORT|the Telegram mock|telegrammock.log"
  "VESK_NODE_PORT|the cloud node mock|cloudnode.log"
  "VESK_HTTP_PORT|the web portal (veskHttpd)|veskHttpd.log"
  "VESK_HTTPS_PORT|the web portal (veskHttpd)|veskHttpd.log"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r setting what log <<<"$entry"
  root="$work/hub-$setting"
  out="$work/run-hub.out"
  # The taken port replaces the free one of its name: each name once.
  declare -A port=([VESK_HTTP_PORT]="$http_port" [VESK_HTTPS_PORT]="$https_port" [VESK_NODE_PORT]="$node_port")
  port[$setting]=$taken_port
  ports=()
  for name in "${!port[@]}"; do ports+=("$name=${port[$name]}"); done
  env VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" "${ports[@]}" \
    bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
  hub_started "$!" "$root"
  for _ in $(seq 1 1500); do
    kill -0 "$hub_pid" 2>/dev/null || break
    ! grep -q 'up after' "$out" || fail "$setting=$taken_port (taken): run-hub.sh said up"
    sleep 0.2
  done
  kill -0 "$hub_pid" 2>/dev/null && fail "$setting=$taken_port (taken): run-hub.sh did not end"
  status=0
  wait "$hub_pid" || status=$?
  hub_pid=""
  [ "$status" != 0 ] || fail "$setting=$taken_port (taken): run-hub.sh ended with status 0"
  ! grep -q 'up after' "$out" || fail "$setting=$taken_port (taken): run-hub.sh said up"
  error="$(grep -F "run-hub: $what" "$out")" || fail "$setting=$taken_port (taken): no error names $what"
  for part in "port $taken_port" "$root/logs/$log" "address already in use"; do
    [[ "${error,,}" == *"${part,,}"* ]] || fail "$setting=$taken_port (taken): the error lacks \"$part\": $error"
  done
  grep -q "set $setting to a port that is free, below" "$out" ||
    fail "$setting=$taken_port (taken): no word on which port to choose"
  left="$(hub_processes)"
  [ -z "$left" ] || fail "$setting=$taken_port (taken): processes left: $left"
  echo "($SECONDS s) $setting=$taken_port (taken): $error"
done
echo "a taken port of a mock or of the portal ends the start with a clear error"
