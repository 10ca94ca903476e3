#!/usr/bin/env bash
# Relay schedules of the local hub around the manager service's alarm
# clocks. A button list POSTed 0.3 s before a schedule's time (veskGpio arms
# its alarm clocks again on every list) leaves the schedule to run, once
# (under load the list may be stored after the run and, as any later list,
# switch the relay back). A
# schedule due while the manager is killed with SIGKILL runs once the hub is
# back, in either order of the restarts:
#   gpio-first     veskGpio keeps running (held with SIGSTOP while the
#                  manager is down, so that it makes no call) and is there
#                  when the manager comes back: the manager fires the alarm
#                  clock that came due while it was down.
#   manager-first  veskGpio is killed too, after the manager is back (the
#                  alarm it fired meanwhile never read): veskGpio's start
#                  runs the schedule that came due within its minute.
# Either way the schedule runs once.
#
#   LocalHubSchedules.sh <source folder> <build folder> gpio-first|manager-first
set -euo pipefail
source_dir="$1"
build_dir="$2"
order="$3"
case "$order" in gpio-first | manager-first) ;; *) echo "unknown order $order" >&2 && exit 2 ;; esac

work="$(mktemp -d /tmp/vesk-localhub-schedules-XXXXXX)"
root="$work/hub"
out="$work/run-hub.out"
hub=""
stopped_gpio=""
source "$(dirname "$0")/../support/hub-stop.sh"
cleanup() {
  [ -z "$stopped_gpio" ] || kill -CONT "$stopped_gpio" 2>/dev/null || true
  stop_hub
  rm -rf "$work"
}
trap cleanup EXIT
hub_deadline 540

fail() {
  echo "FAILED: $*"
  echo "--- run-hub.sh said:"
  cat "$out" 2>/dev/null || true
  for log in "$root"/logs/manager.log "$root"/logs/veskGpio.log; do
    echo "--- $(basename "$log"), last lines:"
    tail -n 30 "$log" 2>/dev/null || true
  done
  echo "--- veskGpio.log, its lists, schedules and switches:"
  grep -E 'lists?|PhysButtons|[Aa]larm|checkSocketTimer|Socket[01] ON' "$root"/logs/veskGpio.log 2>/dev/null |
    tail -n 60 || true
  if [ -n "${portal:-}" ]; then
    echo "--- at the failure: $(relays 2>&1), the list: $(curl -s -m 10 "$portal/api/v1/device/buttons")"
    echo "--- the journal: $(mgr org.vesk.ManagerControl.Journal 2>&1)"
  fi
  exit 1
}

# Waits up to the given seconds for a command to succeed.
await() {
  local seconds="$1" what="$2"
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$what"
    kill -0 "$hub" 2>/dev/null || fail "run-hub.sh ended while waiting: $what"
    sleep 0.25
  done
}

# Schedules are read in UTC here (the hub's zone is unset, the manager runs
# on UTC): none may cross midnight.
while [ "$(date -u +%H%M)" = 2359 ] || [ "$(date -u +%H%M)" -lt 2 ]; do
  sleep 10
done

source "$(dirname "$0")/../support/hub-ports.sh"
portal="http://127.0.0.1:$http_port"

VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port" \
  VESK_NODE_PORT="$node_port" bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
hub=$!
hub_started "$hub" "$root"
await 300 "the hub did not come up" grep -q '^run-hub: up after' "$out"
echo "($SECONDS s) the hub is up"
export DBUS_SYSTEM_BUS_ADDRESS
DBUS_SYSTEM_BUS_ADDRESS="$(cat "$root/bus-address")"
mgr() {
  gdbus call --system --dest org.vesk.Manager --object-path /org/vesk/Manager --method "$@"
}
pid_of() {
  awk -v name="$1" '$1 == name { print $2 }' "$root/local-hub/programs"
}
relays() { VESK_ROOT="$root" "$build_dir/platform/hwsim/vesk-hwsim-ctl" relays; }
relay1() { relays | grep -qx "relay1 $1"; }
now() { date -u +%s.%N; }
# Sleeps until the given epoch seconds.
sleep_until() {
  local left
  left="$(awk -v t="$1" -v n="$(now)" 'BEGIN { printf "%.3f", t - n }')"
  awk -v l="$left" 'BEGIN { exit !(l > 0) }' && sleep "$left"
  return 0
}

# Posts the button list with schedule <id> of relay 1 set to
# [enabled, action, time].
set_schedule() {
  local id="$1" value="$2" said
  said="$(curl -s "$portal/api/v1/device/buttons" |
    sed 's/{"group":0,"id":'"$id"',"text":"","type":"alarm","value":\[[^]]*\]}/{"group":0,"id":'"$id"',"text":"","type":"alarm","value":'"$value"'}/' |
    curl -s --data-binary @- "$portal/api/v1/device/buttons")"
  [[ "$said" == *returnCode* ]] || fail "the list with schedule $id = $value was not acknowledged: $said"
}
# The schedules' runs: veskGpio's notice after each.
runs() { mgr org.vesk.ManagerControl.Journal | grep -o 'priority [0-9]* 1 TextId_Gpio_0007' | wc -l; }

await 30 "relay 1 is not off at the start: $(relays)" relay1 off

if [ "$order" = gpio-first ]; then
  # A list POSTed 0.3 s before the schedule's time, unchanged.
  at="$(($(date -u +%s) + 20))"
  set_schedule 0 "[\"true\",\"on\",\"$(date -u -d "@$at" +%H:%M:%S)\"]"
  sleep_until "$((at - 1)).7"
  said="$(curl -s "$portal/api/v1/device/buttons" | curl -s --data-binary @- "$portal/api/v1/device/buttons")"
  posted="$(now)"
  [[ "$said" == *returnCode* ]] || fail "the unchanged list was not acknowledged: $said"
  echo "($SECONDS s) the unchanged list was answered $(awk -v p="$posted" -v t="$at" 'BEGIN { print p - t }') s from the schedule's second"
  ran() { [ "$(runs)" -ge 1 ]; }
  await 90 "the schedule with a list POSTed 0.3 s before its time did not run" ran
  # Under load the list may be stored after the run instead (its answer then
  # comes after the alarm clock's instant, half a second into the second): it
  # is the owner's later wish, which switches relay 1 back off and enables the
  # schedule again (armed for tomorrow). Either way relay and list agree.
  hhmmss="$(date -u -d "@$at" +%H:%M:%S)"
  list_has() {
    local list
    list="$(curl -s "$portal/api/v1/device/buttons")"
    [[ "$list" == *'{"group":0,"id":0,"text":"1","type":"button","value":["'"$1"'"]}'* ]] &&
      [[ "$list" == *'{"group":0,"id":0,"text":"","type":"alarm","value":["'"$2"'","on","'"$hhmmss"'"]}'* ]]
  }
  answered_late() { awk -v p="$posted" -v t="$at" 'BEGIN { exit !(p >= t + 0.5) }'; }
  outcome=""
  settled() {
    if relay1 on && list_has true false; then
      outcome=ran
    elif relay1 off && list_has false true && answered_late; then
      outcome=stored-after
    else
      return 1
    fi
  }
  await 30 "after the schedule's run relay 1 and the list disagree" settled
  if [ "$outcome" = ran ]; then
    echo "($SECONDS s) the schedule ran: relay 1 on"
  else
    echo "($SECONDS s) the schedule ran; the list, stored after it, switched relay 1 off again"
    VESK_ROOT="$root" "$build_dir/platform/hwsim/vesk-hwsim-ctl" press 1 >/dev/null
    await 30 "relay 1 did not go on" relay1 on
  fi
  [ "$(runs)" = 1 ] || fail "the schedule ran $(runs) times"
else
  # Relay 1 on, switched by its button.
  VESK_ROOT="$root" "$build_dir/platform/hwsim/vesk-hwsim-ctl" press 1 >/dev/null
  await 30 "relay 1 did not go on" relay1 on
fi
# The list is read for the next POST once it shows the press: a list POSTed
# while veskGpio writes the press into it, or read before, is written over by
# the later writer.
list_relay1_on() {
  curl -s "$portal/api/v1/device/buttons" | grep -qF '{"group":0,"id":0,"text":"1","type":"button","value":["true"]}'
}
await 30 "the list does not show relay 1 on: $(curl -s "$portal/api/v1/device/buttons")" list_relay1_on

# A schedule due 3 s after the kill: relay 1 off.
at="$(($(date -u +%s) + 12))"
set_schedule 1 "[\"true\",\"off\",\"$(date -u -d "@$at" +%H:%M:%S)\"]"
IFS=: read -r h m s <<<"$(date -u -d "@$at" +%H:%M:%S)"
second=$((10#$h * 3600 + 10#$m * 60 + 10#$s))
armed() { mgr org.vesk.ManagerControl.ListAlarms | grep -q ", $second)"; }
await 10 "the schedule's alarm clock is not armed: $(mgr org.vesk.ManagerControl.ListAlarms)" armed
# The manager's journal goes with its kill: schedule 0 ran once before it.
[ "$order" = manager-first ] || [ "$(runs)" = 1 ] || fail "schedule 0 ran $(runs) times"
manager="$(pid_of vesk-manager)"
gpio="$(pid_of veskGpio)"
sleep_until "$((at - 3))"
kill -STOP "$gpio"
stopped_gpio="$gpio"
kill -KILL "$manager"
echo "($SECONDS s) killed the manager 3 s before the schedule, veskGpio held"
back() { [ "$(pid_of vesk-manager)" != "$manager" ] && mgr org.vesk.Manager.GetItem 0 | grep -qF "'DbReady', 'true'"; }
await 120 "the manager did not come back" back
echo "($SECONDS s) the manager is back, $(awk -v n="$(now)" -v t="$at" 'BEGIN { print n - t }') s after the schedule's time"
if [ "$order" = gpio-first ]; then
  kill -CONT "$gpio"
  stopped_gpio=""
else
  kill -KILL "$gpio"
  kill -CONT "$gpio" 2>/dev/null || true
  stopped_gpio=""
  gpio_back() { [ "$(pid_of veskGpio)" != "$gpio" ] && kill -0 "$(pid_of veskGpio)"; }
  await 120 "veskGpio was not started again" gpio_back
  echo "($SECONDS s) veskGpio started again after the manager"
fi
await 90 "the schedule due during the kill did not run: $(relays)" relay1 off
echo "($SECONDS s) the schedule due during the kill ran: relay 1 off"
switched_off() {
  curl -s "$portal/api/v1/device/buttons" | grep -qF '{"group":0,"id":1,"text":"","type":"alarm","value":["false",'
}
await 120 "the schedule did not switch itself off: $(curl -s "$portal/api/v1/device/buttons")" switched_off
# Once: the restarted manager's journal holds one run, and no second comes.
sleep 3
[ "$(runs)" = 1 ] || fail "the schedule ran $(runs) times on the restarted manager: $(mgr org.vesk.ManagerControl.Journal)"
echo "the schedule due during the manager's kill ran once ($order)"
