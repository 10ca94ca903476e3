#!/usr/bin/env bash
# platform/dbus/with-bus.sh: the command sees the bus and the manager, its
# status is passed on, and nothing of the bus is left afterwards.
set -euo pipefail
script="$1"
export VESK_MANAGER_BIN="$2"

out="$(mktemp)"
trap 'rm -f "$out"' EXIT

"$script" -- bash -c '
  echo "address $DBUS_SYSTEM_BUS_ADDRESS"
  dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.vesk.Manager \
    /org/vesk/Manager org.vesk.Manager.GetItem int32:5
' >"$out"
grep -q '"Mirad-Socket"' "$out" || { echo "no seeded item 5:"; cat "$out"; exit 1; }
socket="$(sed -n 's/^address unix:path=\([^,]*\).*/\1/p' "$out")"
[ -n "$socket" ] || { echo "no bus address"; exit 1; }
[ ! -e "$socket" ] || { echo "bus socket left behind: $socket"; exit 1; }

set +e
"$script" --hold-ready -- bash -c '
  dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.vesk.Manager \
    /org/vesk/Manager org.vesk.Manager.GetItem int32:0 | grep -q DbReady && exit 9
  exit 3'
status=$?
set -e
[ "$status" -eq 3 ] || { echo "expected the command's status 3 (readiness held), got $status"; exit 1; }

# The bus ended before the stop, and its pid is another process's by then:
# the stop leaves that process alone. In a pid namespace of its own, where
# nothing else takes the pid the test gives that process.
# shellcheck disable=SC2016 # expanded by the inner shells
unshare --pid --fork --mount-proc bash -c '
  "$1" --bus-only -- bash -c "
    bus=\$VESK_BUS_PID
    kill -KILL \$bus
    while [ -e /proc/\$bus ]; do sleep 0.01; done
    sleep 0.05
    echo \$((bus - 1)) >/proc/sys/kernel/ns_last_pid
    sleep 1000 </dev/null >/dev/null 2>&1 &
    echo \$! \$bus >$2
  "
  read -r pid bus <"$2"
  [ "$pid" = "$bus" ] || { echo "the bus pid $bus was not given to another process ($pid)"; exit 1; }
  kill -0 "$pid" 2>/dev/null || { echo "the stop of with-bus.sh signalled pid $pid: the bus had it, another process has it now"; exit 1; }
' bash "$script" "$out"

if "$script" 2>/dev/null; then
  echo "a call without a command must fail"
  exit 1
fi
echo "with-bus.sh ok"
