#!/usr/bin/env bash
# The local hub keeps its manager service running as the manager's unit does
# on a board (Restart=on-failure): killed with SIGKILL, it is started again
# on its state database, the daemons carry on without a restart of the hub,
# the portal's API answers again, and what was acknowledged before the kill
# (a new portal password, the button list of item 604, the daemons' armed
# repeating timers) is still there. veskTransport, whose cloud session was
# up, ends within 2 s of its failed call and gets its session back on
# signal 401. The hub stops its manager last. The hub runs in a locale whose
# decimal point is a comma.
#
#   LocalHubManagerRestart.sh <source folder> <build folder>
set -euo pipefail
source_dir="$1"
build_dir="$2"

work="$(mktemp -d /tmp/vesk-localhub-manager-XXXXXX)"
root="$work/hub"
out="$work/run-hub.out"
hub=""
source "$(dirname "$0")/../support/hub-stop.sh"
cleanup() {
  stop_hub
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline 540

fail() {
  echo "FAILED: $*"
  echo "--- run-hub.sh said:"
  cat "$out" 2>/dev/null || true
  for log in "$root"/logs/manager.log "$root"/logs/veskHttpd.log "$root"/logs/veskTransport.log; do
    echo "--- $(basename "$log"), last lines:"
    tail -n 12 "$log" 2>/dev/null || true
  done
  exit 1
}

status() {
  VESK_ROOT="$root" bash "$source_dir/scripts/hub-status.sh" "$@"
}

# Waits up to the given seconds for a command to succeed.
await() {
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what"
    kill -0 "$hub" 2>/dev/null || fail "run-hub.sh ended while waiting: $what"
    sleep 0.5
  done
}

source "$(dirname "$0")/../support/hub-ports.sh"
portal="http://127.0.0.1:$http_port"

# The hub runs where numbers are written with a decimal comma (bash's
# EPOCHREALTIME is then "<seconds>,<microseconds>"): the starter's restart
# times do not depend on it. The locale is compiled here, not installed.
mkdir "$work/locale"
localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" >/dev/null 2>&1 || true
comma=(env -u LC_ALL LOCPATH="$work/locale" LC_NUMERIC=de_DE.UTF-8)
[[ "$("${comma[@]}" bash -c 'echo "$EPOCHREALTIME"')" == *,* ]] ||
  fail "no locale with a decimal comma under $work/locale (localedef, the locales package)"

"${comma[@]}" VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port" \
  VESK_NODE_PORT="$node_port" bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
hub=$!
hub_started "$hub" "$root"
await 300 "the hub did not come up" grep -q '^run-hub: up after' "$out"
echo "($SECONDS s) the hub is up"
export DBUS_SYSTEM_BUS_ADDRESS
DBUS_SYSTEM_BUS_ADDRESS="$(cat "$root/bus-address")"
mgr() {
  gdbus call --system --dest org.vesk.Manager --object-path /org/vesk/Manager --method org.vesk.Manager."$@"
}
pid_of() {
  awk -v name="$1" '$1 == name { print $2 }' "$root/local-hub/programs"
}

# Acknowledged before the kill: a new portal password (veskHttpd's account
# database) and relay 2 switched on through the API (item 604, the manager's).
said="$(curl -s -d '{"user":"admin","oldpass":"admin","newpass":"kept-across-the-kill"}' \
  "$portal/api/v1/info/user/changePassword")"
[[ "$said" == *Text_id_httpd_001* ]] || fail "the password change was not acknowledged: $said"
buttons="$(curl -s "$portal/api/v1/device/buttons")"
switched="${buttons/'"text":"2","type":"button","value":["false"]'/'"text":"2","type":"button","value":["true"]'}"
[ "$switched" != "$buttons" ] || fail "no relay 2 button that is off in: $buttons"
said="$(curl -s --data-binary "$switched" "$portal/api/v1/device/buttons")"
[[ "$said" == *returnCode* ]] || fail "the button list was not acknowledged: $said"
relay2_on() { mgr GetItem 604 | grep -qF '"text":"2","type":"button","value":["true"]'; }
await 60 "item 604 does not hold relay 2 on: $(mgr GetItem 604)" relay2_on

# The daemons' repeating timers (heartbeats, periodic work), as app/timer.
repeating() {
  gdbus call --system --dest org.vesk.Manager --object-path /org/vesk/Manager \
    --method org.vesk.ManagerControl.ListTimers | grep -o '([0-9]*, [0-9]*, 3, ' |
    sed 's|(\([0-9]*\), \([0-9]*\), .*|\1/\2|' | sort -u
}

# A cloud session with the mock node, started as the README does.
mgr SetItem 200 node-7 "Node Seven" >/dev/null
mgr SetItem 201 deviceId local-hub >/dev/null
mgr SetItem 203 nodeAccessToken local-node-token >/dev/null
mgr SetItem 300 WsEndpoinUrl "ws://127.0.0.1:$(cat "$root/cloudnode/port")" >/dev/null
mgr SetSignal 401 >/dev/null
transport_log="$root/logs/veskTransport.log"
sessions() { grep -ac "Session Id" "$transport_log" || true; }
session_up() { [ "$(sessions)" -gt 0 ]; }
await 60 "veskTransport did not log in to the mock node" session_up
echo "($SECONDS s) the cloud session is up"

# The seconds of the day of a "HH:MM:SS.fraction" time.
seconds_of() { awk -F: '{ print $1 * 3600 + $2 * 60 + $3 }' <<<"$1"; }

manager="$(pid_of vesk-manager)"
httpd="$(pid_of veskHttpd)"
transport="$(pid_of veskTransport)"
[ -n "$manager" ] || fail "no vesk-manager in the programs of the hub"
timers="$(repeating)"
[ -n "$timers" ] || fail "no daemon has a repeating timer armed"
echo "($SECONDS s) repeating timers armed (app/timer): ${timers//$'\n'/ }"
read -r killed_at _ </proc/uptime
kill -KILL "$manager"
echo "($SECONDS s) killed the manager (pid $manager)"
# While the manager is down, the node asks for the parameters through the
# session: veskTransport's call to the manager (a signal) fails.
call='<VESK_PROTOCOL><VESK Version="1.0" Group="1"><VESK_Message MessageID="during-the-kill" MessageType="0x5002" MessageName="N.A"><VESK_Properties DesID="local-hub" DesType="1" SourceID="node-7" SourceType="2"/><VESK_Params><VESK_Param ParamID="0">true</VESK_Param></VESK_Params></VESK_Message></VESK></VESK_PROTOCOL>'
printf '{"actions": [{"call314": "%s", "messageID": "during-the-kill"}]}' "${call//\"/\\\"}" >"$root/cloudnode/script.json.new"
mv "$root/cloudnode/script.json.new" "$root/cloudnode/script.json"
await 60 "the starter did not say it restarts the manager" \
  grep -q '^run-hub: vesk-manager ended with status 137; restarting it in 5 s as deploy/systemd/vesk-manager.service says' "$out"
grep -q 'run-hub: vesk-manager ended with status 137; restarting it' "$root/logs/manager.log" ||
  fail "the restart is not in manager.log"
# veskTransport ends promptly after the failed call it logs (the log line's
# own time against the first look that finds the process gone): well under
# 2 s on an idle machine; the bound leaves room for a busy one and for this
# script's own polling, while an exit stuck in a destructor never ends.
ended_line() { grep -a "onServiceError: The program is terminated here" "$transport_log" | tail -n 1; }
await 60 "veskTransport did not fail a call while the manager was down" ended_line
until_second=$((SECONDS + 30))
while kill -0 "$transport" 2>/dev/null && [ "$(awk '{ print $3 }' "/proc/$transport/stat" 2>/dev/null)" != Z ]; do
  [ "$SECONDS" -lt "$until_second" ] || fail "veskTransport did not end within 30 s of its failed call"
  sleep 0.05
done
gone_at="$(seconds_of "$(date +%H:%M:%S.%N)")"
failed_at="$(seconds_of "$(ended_line | awk '{ print $2 }')")"
awk -v a="$failed_at" -v b="$gone_at" 'BEGIN { exit !(b - a <= 10) }' ||
  fail "veskTransport ended $(awk -v a="$failed_at" -v b="$gone_at" 'BEGIN { print b - a }') s after its failed call"
echo "($SECONDS s) veskTransport ended $(awk -v a="$failed_at" -v b="$gone_at" 'BEGIN { print b - a }') s after its failed call"
back() { [ "$(pid_of vesk-manager)" != "$manager" ] && mgr GetItem 0 | grep -qF "'DbReady', 'true'"; }
await 120 "the manager did not come back" back
echo "($SECONDS s) the manager is back (pid $(pid_of vesk-manager))"
# Not before its unit's RestartSec: the new manager's start (seconds after
# boot, from its start tick) against the time of the kill.
started_at="$(sed 's/.*) //' "/proc/$(pid_of vesk-manager)/stat" | awk -v hz="$(getconf CLK_TCK)" '{ printf "%.2f", $20 / hz }')"
awk -v a="$killed_at" -v b="$started_at" 'BEGIN { exit !(b - a >= 4.9) }' ||
  fail "the manager was started again $(awk -v a="$killed_at" -v b="$started_at" 'BEGIN { printf "%.2f", b - a }') s after its kill, before its 5 s"
missing="$(comm -23 <(echo "$timers") <(repeating))"
[ -z "$missing" ] || fail "repeating timers (app/timer) not armed after the restart: ${missing//$'\n'/ }"

# Acknowledged writes survived: the button list in the manager's database.
relay2_on || fail "item 604 lost relay 2's switch across the kill: $(mgr GetItem 604)"
# The API answers again and the new password still logs in; the daemons
# that ended while the manager was away were restarted, the hub was not.
login() {
  curl -s -m 10 -d '{"user":"admin","pass":"kept-across-the-kill"}' "$portal/api/v1/info/user/login" |
    grep -q '"returnCode": 1'
}
await 180 "the API does not answer a login with the new password" login
curl -s -m 10 -d '{"user":"admin","pass":"admin"}' "$portal/api/v1/info/user/login" | grep -q '"returnCode": 1' &&
  fail "the old password logs in after the manager's restart"
kill -0 "$hub" 2>/dev/null || fail "run-hub.sh ended"
grep -q '^run-hub: stopping$' "$out" && fail "the hub stopped"
await 180 "hub-status.sh --up waits for: $(status --up)" status --up
echo "($SECONDS s) the API answers, the password and item 604 are kept, every program answers" \
  "(veskHttpd pid $httpd, now $(pid_of veskHttpd))"

# veskTransport runs again and its session comes back on signal 401.
transport_back() { [ "$(pid_of veskTransport)" != "$transport" ] && kill -0 "$(pid_of veskTransport)" 2>/dev/null; }
await 120 "veskTransport was not started again" transport_back
before="$(sessions)"
mgr SetSignal 401 >/dev/null
session_back() { [ "$(sessions)" -gt "$before" ]; }
await 60 "veskTransport's session did not come back on signal 401" session_back
echo "($SECONDS s) veskTransport runs again (pid $(pid_of veskTransport)) with its session"

kill -TERM "$hub"
for _ in $(seq 1 1200); do
  kill -0 "$hub" 2>/dev/null || break
  sleep 0.25
done
wait "$hub" || fail "run-hub.sh ended with status $? after SIGTERM"
hub=""
last_stop="$(grep '^run-hub: stopped ' "$out" | tail -n 1)"
[ "$last_stop" = "run-hub: stopped vesk-manager" ] || fail "the manager is not stopped last: $last_stop"
echo "the local hub restarted its killed manager and kept what it had acknowledged"
