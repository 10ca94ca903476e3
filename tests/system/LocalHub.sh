#!/usr/bin/env bash
# Starts the local hub with scripts/run-hub.sh on a built tree, under a
# temporary root and free ports, and checks what a newcomer relies on: the
# "up" line, the status view (every program and both mocks running, no error
# line), the portal's certificate, the manager's log, the restart of a
# daemon that fails, the fake ConnMan's networks after a restart, and that
# SIGTERM leaves no process and no socket behind.
#
#   LocalHub.sh <source folder> <build folder>
set -euo pipefail
source_dir="$1"
build_dir="$2"

work="$(mktemp -d /tmp/vesk-localhub-XXXXXX)"
root="$work/hub"
out="$work/run-hub.out"
hub=""
source "$(dirname "$0")/../support/hub-stop.sh"
held=""
cleanup() {
  # The starter, when the test held it still.
  [ -z "$held" ] || kill -CONT "$held" 2>/dev/null || true
  stop_hub
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline 840

fail() {
  echo "FAILED: $*"
  echo "--- run-hub.sh said:"
  cat "$out" 2>/dev/null || true
  for log in "$root"/logs/*.log; do
    echo "--- $(basename "$log"), last lines:"
    tail -n 8 "$log" 2>/dev/null || true
  done
  exit 1
}

status() {
  VESK_ROOT="$root" bash "$source_dir/scripts/hub-status.sh" "$@"
}

source "$(dirname "$0")/../support/hub-ports.sh"

VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port" VESK_NODE_PORT="$node_port" \
  bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
hub=$!
hub_started "$hub" "$root"

# Waits until run-hub.sh has printed a line matching the pattern.
await_output() {
  for _ in $(seq 1 1200); do
    grep -qE "$1" "$out" && return 0
    kill -0 "$hub" 2>/dev/null || fail "run-hub.sh ended while waiting for: $1"
    sleep 0.25
  done
  fail "run-hub.sh did not print: $1"
}

# The "up" line, once, with the portal, the bus address of the file and how to stop.
await_output '^run-hub: up after'
up_line="$(grep '^run-hub: up after' "$out")"
echo "$up_line"
echo "($SECONDS s) the hub is up"
[ "$(grep -c '^run-hub: up after' "$out")" = 1 ] || fail "more than one up line"
bus="$(cat "$root/bus-address")"
for part in "http://127.0.0.1:$http_port/" "bus $bus " "$root/bus-address" "hub-status.sh" "Ctrl-C or kill -TERM $hub"; do
  [[ "$up_line" == *"$part"* ]] || fail "the up line lacks \"$part\""
done

# Every program runs and answers, none has an error line but the ones the
# README expects here: the watchdog's reset notice once it has run two
# minutes without a heartbeat it watches, and veskTransport's missing
# capabilities file, which the board ships and this repository does not.
# Each probe has its own time limit, so on a busy machine one may miss once:
# ask again for a while before calling it a failure.
for _ in $(seq 1 30); do
  status --up >/dev/null && break
  sleep 2
done
status --up >/dev/null || fail "hub-status.sh --up waits for: $(status --up)"
table="$(status)" || fail "hub-status.sh says a program is not running: $table"
echo "$table"
programs="$(tail -n +2 <<<"$table" | awk '{ print $1 }' | tr '\n' ' ')"
for name in dbus-daemon vesk-manager vesk-hwsim connmand veskWatchDog veskGpio veskHttpd veskRestful cloudnode telegrammock; do
  [[ " $programs" == *" $name "* ]] || fail "hub-status.sh does not list $name"
done
while IFS= read -r row; do
  name="${row%% *}"
  [ "$(cut -c18-25 <<<"$row" | tr -d ' ')" = running ] || fail "$name is not running: $row"
  error="$(cut -c59- <<<"$row")"
  [ "$error" = - ] || { [ "$name" = veskWatchDog ] && [[ "$error" == *"Has timeout"* ]]; } ||
    { [ "$name" = veskTransport ] && [[ "$error" == *"Couldn't find file Capabilties"* ]]; } ||
    fail "$name has an error line: $row"
done < <(tail -n +2 <<<"$table")
grep -q '^veskGpio .* s ago ' <<<"$table" || fail "no heartbeat age for veskGpio: $table"

echo "($SECONDS s) every program runs"

# The portal's certificate names every address it is reached by here.
certificate="$root/opt/vesk/config/server.pem"
for check in "-checkhost localhost" "-checkip 127.0.0.1" "-checkhost $(uname -n)"; do
  # shellcheck disable=SC2086 # option and value
  matched="$(openssl x509 -in "$certificate" -noout $check)"
  [[ "$matched" != *NOT* ]] || fail "the certificate: $matched"
done
curl -s -o /dev/null --cacert "$certificate" "https://127.0.0.1:$https_port/api/v1/info/featureSupport" ||
  fail "curl does not trust https://127.0.0.1:$https_port/ with the certificate (status $?)"

# The manager's log: its start, name, state and a refused call.
DBUS_SYSTEM_BUS_ADDRESS="$bus" gdbus call --system --dest org.vesk.Manager --object-path /org/vesk/Manager \
  --method org.vesk.Manager.SetItem 0 DbReady false >/dev/null 2>&1 && fail "item 0 was written"
manager_log="$root/logs/manager.log"
for text in "state in $root/var/lib/vesk-manager/state.db" "owns org.vesk.Manager" "refused SetItem from :"; do
  grep -qF "$text" "$manager_log" || fail "manager.log lacks \"$text\": $(cat "$manager_log")"
done

# Whether veskRestful's program runs under the root.
restful_runs() {
  local pid
  for pid in $(hub_processes); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$build_dir/restful/veskRestful" ] || return 0
  done
  return 1
}

# A daemon that fails is started again after its unit's RestartSec; while
# it waits, hub-status.sh shows it stopped and when it starts again, with
# the pid it had, not another process's. Looked at once while no
# veskRestful ran before and after, with the daemons' starter held still
# (so that a slow look still falls within the wait), else killed again.
for attempt in 1 2 3; do
  old_pid="$(awk '$1 == "veskRestful" { print $2 }' "$root/local-hub/programs")"
  kill -KILL "$old_pid"
  for _ in $(seq 1 1200); do
    [ "$(grep -c '^run-hub: veskRestful ended with status 137; restarting it in 5 s' "$out")" -lt "$attempt" ] || break
    sleep 0.25
  done
  [ "$(grep -c '^run-hub: veskRestful ended with status 137; restarting it in 5 s' "$out")" = "$attempt" ] ||
    fail "run-hub.sh did not say once that veskRestful restarts in 5 s"
  held="$(cat "$root/hub-daemons.pid")"
  kill -STOP "$held"
  restful_runs && waiting=0 || waiting=1
  row="$(status | grep '^veskRestful ')" || true
  ! restful_runs || waiting=0
  kill -CONT "$held"
  held=""
  if [ "$waiting" = 1 ]; then
    [[ "$row" =~ ^veskRestful\ +stopped,\ starting\ again\ in\ [0-5]\ s\ +$old_pid\  ]] ||
      fail "while veskRestful waits to start again hub-status.sh shows: $row"
    echo "($SECONDS s) while veskRestful waits to start again: $row"
    break
  fi
  [ "$attempt" != 3 ] || fail "veskRestful ran again each time before hub-status.sh looked at its wait"
  for _ in $(seq 1 600); do
    new_pid="$(awk '$1 == "veskRestful" { print $2 }' "$root/local-hub/programs")"
    [ "$new_pid" != "$old_pid" ] && restful_runs && break
    sleep 0.5
  done
done
grep -qF "restarting it in 5 s" "$root/logs/veskRestful.log" || fail "the restart is not in veskRestful's log"
for _ in $(seq 1 600); do
  new_pid="$(awk '$1 == "veskRestful" { print $2 }' "$root/local-hub/programs")"
  [ "$new_pid" != "$old_pid" ] && status --up >/dev/null && break
  sleep 0.5
done
status --up >/dev/null || fail "veskRestful did not answer again after its restart"
echo "($SECONDS s) veskRestful was restarted and answers"

# The fake ConnMan: started again after kill -9 as its unit says, and after a
# clean stop on SIGUSR1, each time with the networks it started with.
connman_services() {
  DBUS_SYSTEM_BUS_ADDRESS="$bus" timeout 10 gdbus call --system --dest net.connman --object-path / \
    --method net.connman.Manager.GetServices 2>/dev/null
}
await_connmand_back() {
  local old="$1" pid services
  for _ in $(seq 1 600); do
    pid="$(awk '$1 == "connmand" { print $2 }' "$root/local-hub/programs")"
    if [ "$pid" != "$old" ] && services="$(connman_services)" && [[ "$services" == *"'HomeNet'"* ]] &&
      [[ "$services" == *wifi_02000001_hidden_managed_psk* ]]; then
      return 0
    fi
    sleep 0.5
  done
  fail "connmand did not come back with its two networks: $(connman_services)"
}
[[ "$(connman_services)" == *"'HomeNet'"* ]] || fail "connmand lacks HomeNet: $(connman_services)"
old_pid="$(awk '$1 == "connmand" { print $2 }' "$root/local-hub/programs")"
kill -KILL "$old_pid"
await_output '^run-hub: connmand ended with status 137; restarting it in 1 s as platform/connman/connmand.service says'
await_connmand_back "$old_pid"
# A stop asked for reads as a stop, whether the program ends with status 0
# (the fake ConnMan) or with the signal's number (veskRestful, whose unit
# counts 15 as a clean end); neither is started again until SIGUSR1.
old_pid="$(awk '$1 == "connmand" { print $2 }' "$root/local-hub/programs")"
restful_pid="$(awk '$1 == "veskRestful" { print $2 }' "$root/local-hub/programs")"
said_before="$(wc -l <"$out")"
kill -TERM "$old_pid" "$restful_pid"
for _ in $(seq 1 1200); do
  said="$(tail -n +$((said_before + 1)) "$out")"
  grep -qE '^run-hub: connmand (stopped|ended)' <<<"$said" && grep -qE '^run-hub: veskRestful (stopped|ended)' <<<"$said" &&
    break
  sleep 0.25
done
if ! grep -q '^run-hub: connmand stopped (status 0); not restarted' <<<"$said" ||
  ! grep -q '^run-hub: veskRestful stopped (status 15); not restarted' <<<"$said" ||
  grep -qE '^run-hub: (connmand|veskRestful) (ended with|restarts)' <<<"$said"; then
  fail "a stop of connmand and veskRestful does not read as a stop: $said"
fi
kill -USR1 "$(cat "$root/hub-daemons.pid")"
await_connmand_back "$old_pid"
for _ in $(seq 1 120); do
  status --up >/dev/null && break
  sleep 0.5
done
status --up >/dev/null || fail "hub-status.sh --up waits for: $(status --up) after the restarts"
echo "($SECONDS s) connmand came back with its networks after kill -9 and, with veskRestful, after SIGUSR1"
# SIGUSR1 sent as soon as a stopped program is gone, before the starter has
# handled its end (it reads the unit first), starts it again all the same.
old_pid="$(awk '$1 == "connmand" { print $2 }' "$root/local-hub/programs")"
starter="$(cat "$root/hub-daemons.pid")"
kill -TERM "$old_pid"
# Builtins only, no pause: the signal goes within moments of the end.
until_second=$((SECONDS + 60))
while [ "$SECONDS" -lt "$until_second" ] && read -r stat 2>/dev/null <"/proc/$old_pid/stat"; do
  stat="${stat##*) }"
  [ "${stat:0:1}" != Z ] || break
done
kill -USR1 "$starter"
await_connmand_back "$old_pid"
echo "($SECONDS s) connmand came back after SIGUSR1 sent the moment it had ended"

# SIGTERM stops the hub: no process of this root, no socket, no port.
socket="$(sed -n 's/^unix:path=\([^,]*\).*/\1/p' <<<"$bus")"
[ -S "$socket" ] || fail "the bus socket $socket is not there while the hub runs"
kill -TERM "$hub"
for _ in $(seq 1 1200); do
  kill -0 "$hub" 2>/dev/null || break
  sleep 0.25
done
kill -0 "$hub" 2>/dev/null && fail "run-hub.sh did not end after SIGTERM"
wait "$hub" || fail "run-hub.sh ended with status $? after SIGTERM"
hub=""
# Every program it stopped reads as stopped, none as ended or restarted.
stop_said="$(sed -n '/^run-hub: stopping$/,$p' "$out")"
! grep -E 'ended with|restart' <<<"$stop_said" || fail "the stop reads as an end: $stop_said"
for name in vesk-manager vesk-hwsim veskWatchDog veskGpio connmand veskNetwork veskHttpd veskRestful veskTransport veskSocialMedia; do
  grep -qx "run-hub: stopped $name" <<<"$stop_said" || fail "the stop does not name $name: $stop_said"
done
echo "($SECONDS s) the hub stopped"
left=()
while IFS= read -r environ; do
  pid="${environ#/proc/}"
  left+=("${pid%/environ}:$(tr '\0' ' ' 2>/dev/null <"/proc/${pid%/environ}/cmdline")")
done < <(grep -lxzF "VESK_ROOT=$root" /proc/[0-9]*/environ 2>/dev/null)
[ ${#left[@]} -eq 0 ] || fail "processes left: ${left[*]}"
[ ! -e "$socket" ] || fail "the bus socket $socket is left"
sockets="$(find "$root" -type s)"
[ -z "$sockets" ] || fail "sockets left under the root: $sockets"
for port in "$http_port" "$https_port"; do
  if (exec 9<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    fail "port $port still answers"
  fi
done
[ ! -e "$root/bus-address" ] || fail "the bus address file is left"
status >/dev/null && fail "hub-status.sh says programs run after the stop"
echo "the local hub came up, answered, restarted a failed daemon and stopped cleanly"
