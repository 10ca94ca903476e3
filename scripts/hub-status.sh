#!/usr/bin/env bash
# The local hub's health at a glance: for each program (and the mocks of the
# cloud node and the Telegram service) whether it runs, its pid, its
# resident memory, the age of its latest heartbeat where it sends one, and
# the last line its log wrote at error level.
#
#   hub-status.sh        the table; exit status 0 when every program runs
#   hub-status.sh --up   exit status 0 once every program and mock answers,
#                        else 1 and the ones it still waits for
#
# VESK_ROOT names the hub's root folder (default build/hub), as for
# scripts/run-hub.sh.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
source scripts/process-identity.sh
root="${VESK_ROOT:-$PWD/build/hub}"
root="$(cd "$root" 2>/dev/null && pwd -P)" || {
  echo "hub-status: no folder ${VESK_ROOT:-build/hub}" >&2
  exit 2
}
state="$root/local-hub"
logs="$root/logs"
if [ ! -s "$state/programs" ]; then
  echo "hub-status: no local hub has run under $root" >&2
  exit 2
fi
build=""
http_port=""
while IFS='=' read -r key value; do
  case "$key" in
    build) build="$value" ;;
    http_port) http_port="$value" ;;
  esac
done <"$state/settings"
bus="$(cat "$root/bus-address" 2>/dev/null || true)"

# Times of the heartbeat files, read once: file -> seconds since the epoch.
declare -A stamps=()
while read -r file stamp; do
  stamps[$file]="$stamp"
done < <(stat -c '%n %Y' "$state"/heartbeats/* "$root/dev/watchdog" 2>/dev/null)
read -r uptime _ </proc/uptime
uptime="${uptime%.*}"
ticks="$(getconf CLK_TCK)"
printf -v now '%(%s)T' -1

# running <pid> <start> <boot>: the program the hub's files name so runs
# (scripts/process-identity.sh). Sets started to the time it started.
running() {
  is_running "$1" "$2" "$3" || return 1
  started=$((now - uptime + $2 / ticks))
}

# Sets beat_file to the file whose time is a program's latest heartbeat
# (signal 600 + its app id): the known app ids, else the one its log names
# when it registered. The watchdog's is its feeding of <root>/dev/watchdog.
# Empty for a program without one.
heartbeat_file() {
  local id=""
  case "$1" in
    veskWatchDog)
      beat_file="$root/dev/watchdog"
      return
      ;;
    veskRestful) id=2 ;;
    veskGpio) id=3 ;;
    veskNetwork) id=5 ;;
    veskHttpd) id=6 ;;
    veskResourceMan) id=8 ;;
    veskInterpreter) id=9 ;;
    *) id="$(sed -n 's/.*registerWatchDog:: Appid =\[\([0-9]*\)\].*/\1/p' "$logs/$1.log" 2>/dev/null | tail -n 1)" ;;
  esac
  beat_file="${id:+$state/heartbeats/$id}"
}

# Sets beat_age to the seconds since the latest heartbeat of this run of the
# program (running set started); empty when none came yet.
heartbeat_age() {
  local stamp="${stamps[$beat_file]:-}"
  beat_age=""
  [ -n "$stamp" ] && [ "$stamp" -ge $((started - 1)) ] || return 0
  [ "$stamp" -le "$now" ] || stamp="$now"
  beat_age=$((now - stamp))
}

on_bus() {
  DBUS_SYSTEM_BUS_ADDRESS="$bus" timeout 10 gdbus call --system "$@" 2>/dev/null
}

# Whether a running program answers: its own reply where it gives one,
# else its heartbeat, else that its log shows it started. A mock answers on
# its port without a request, which would land in its record: the Telegram
# mock with a TLS handshake under its CA, the cloud node with HEAD, which
# it refuses (it takes GET only).
answers() {
  local name="$1" port="$2"
  heartbeat_file "$name"
  case "$name" in
    dbus-daemon) on_bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetId >/dev/null ;;
    vesk-manager) on_bus --dest org.vesk.Manager --object-path /org/vesk/Manager \
      --method org.vesk.Manager.GetItem 0 | grep -qF "'DbReady', 'true'" ;;
    vesk-hwsim) VESK_ROOT="$root" timeout 10 "$build/platform/hwsim/vesk-hwsim-ctl" relays >/dev/null 2>&1 ;;
    connmand) on_bus --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner net.connman | grep -qF true ;;
    telegrammock) timeout 10 openssl s_client -connect "127.0.0.1:$port" -CAfile "$root/telegram/certs/ca.pem" \
      -verify_return_error -brief </dev/null >/dev/null 2>&1 ;;
    cloudnode) curl -s -o /dev/null -m 10 -I "http://127.0.0.1:$port/" ;;
    veskHttpd)
      heartbeat_age
      [ -n "$beat_age" ] && curl -s -o /dev/null -m 10 "http://127.0.0.1:$http_port/"
      ;;
    *)
      if [ -n "$beat_file" ]; then
        heartbeat_age
        [ -n "$beat_age" ]
      else
        [ -s "$logs/$name.log" ]
      fi
      ;;
  esac
}

# Lines that report a fault. The daemons log through glog: their lines
# written at error or fatal level ("E" and "F" and the date), and the notes
# of this hub that one ended with a failure. The stand-ins (the manager, the
# simulator, the fake ConnMan) log without levels: their lines with the
# usual words of a fault.
daemon_errors='^[EF][0-9]{4,8} |^run-hub: .* ended with status'
stand_in_errors='error|fail|fatal|cannot|can.t |refused|denied|exception|abort|segmentation|traceback'

last_error() {
  local log="$logs/$1.log" pattern="$daemon_errors" line
  case "$1" in
    vesk-manager)
      log="$logs/manager.log"
      pattern="$stand_in_errors"
      ;;
    vesk-hwsim | connmand | cloudnode | telegrammock) pattern="$stand_in_errors" ;;
  esac
  line="$(grep -aiE "$pattern" "$log" 2>/dev/null | tail -n 1)"
  echo "${line:0:160}"
}

# The programs, then the mocks: name, pid, its start and boot, and a mock's
# port or a program's restart time.
entries() {
  cat "$state/programs" "$state/mocks" 2>/dev/null
}

if [ "${1:-}" = --up ]; then
  if [ ! -e "$state/all-started" ]; then
    echo "the daemons' start"
    exit 1
  fi
  waiting=()
  while read -r name pid start boot port; do
    running "$pid" "$start" "$boot" && answers "$name" "$port" || waiting+=("$name")
  done < <(entries)
  [ ${#waiting[@]} -eq 0 ] && exit 0
  echo "${waiting[*]}"
  exit 1
fi

all_running=0
printf '%-16s %-8s %-8s %-10s %-11s %s\n' program state pid memory heartbeat "last error line"
# A daemon waiting to be started again after it ended (its unit's
# RestartSec) is named with the last pid it had and when it starts
# ("again-at=<seconds since the epoch>.<microseconds>"); the wait shown is
# rounded up from the microseconds, so it is never more than RestartSec.
while read -r name pid start boot more; do
  memory=-
  beat=-
  if running "$pid" "$start" "$boot"; then
    what=running
    while read -r key value _; do
      [ "$key" = VmRSS: ] && memory="$((value / 1024)).$((value % 1024 * 10 / 1024)) MiB" && break
    done <"/proc/$pid/status"
    heartbeat_file "$name"
    if [ -n "$beat_file" ]; then
      heartbeat_age
      beat="${beat_age:+$beat_age s ago}"
      beat="${beat:-none yet}"
    fi
  elif [[ "$more" =~ ^again-at=[0-9]{1,12}\.[0-9]{6}$ ]]; then
    at="${more#again-at=}"
    now_us="${EPOCHREALTIME//[!0-9]/}"
    again=$(((10#${at%.*} * 1000000 + 10#${at#*.} - now_us + 999999) / 1000000))
    [ "$again" -ge 0 ] || again=0
    what="stopped, starting again in $again s"
    all_running=1
  else
    what=stopped
    all_running=1
  fi
  error=""
  [ "$name" = dbus-daemon ] || error="$(last_error "$name")"
  printf '%-16s %-8s %-8s %-10s %-11s %s\n' "$name" "$what" "${pid:--}" "$memory" "$beat" "${error:--}"
done < <(entries)
exit "$all_running"
