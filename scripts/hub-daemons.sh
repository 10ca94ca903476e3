#!/usr/bin/env bash
# Starts the hub's daemons on the bus that with-bus.sh set up and keeps them
# running; on SIGTERM or SIGINT stops them in reverse order. Started by
# scripts/run-hub.sh, which prepares VESK_ROOT and the log folder first.
#
#   hub-daemons.sh <build folder> <log folder> <pid file>
set -uo pipefail

build="$1"
logs="$2"
pid_file="$3"

# The daemons of the local hub in start order: name and program under the
# build folder. A daemon joins the hub with one more line here.
# veskWatchDog feeds <root>/dev/watchdog only while the hardware daemon, the
# script interpreter and the Telegram bridge send heartbeats: without them
# it stops feeding about two minutes after start and says so in its log (on
# the board the kernel would then reset the hub).
# veskRestful has no cloud here: it waits for the network's signal 205 and a
# cloud address (item 207), so it makes no calls.
# veskTransport waits for signal 401; run-hub.sh starts a mock cloud node
# it can be pointed at (README: "Watching a cloud session").
# veskSocialMedia talks to the Telegram mock that run-hub.sh starts
# (VESK_TELEGRAM_MOCK_URL, its CA in VESK_TELEGRAM_MOCK_CA): its endpoints
# and the hub's registration are seeded before it starts.
DAEMONS=(
  "veskWatchDog supervisors/veskWatchDog"
  "veskResourceMan supervisors/veskResourceMan"
  "veskMulticast multicast/veskMulticast"
  "veskInterpreter interpreter/veskInterpreter"
  "veskGpio gpio/veskGpio"
  "connmand platform/connman/connmand"
  "veskNetwork network/veskNetwork"
  "veskHttpd httpd/veskHttpd --start"
  "veskRestful restful/veskRestful"
  "veskTransport transport/veskTransport"
  "veskSocialMedia socialmedia/veskSocialMedia"
)

# veskGpio's board is the hardware simulator: started first, unless one
# already serves this root.
hwsim_ctl="$build/platform/hwsim/vesk-hwsim-ctl"
if ! "$hwsim_ctl" relays >/dev/null 2>&1; then
  DAEMONS=("vesk-hwsim platform/hwsim/vesk-hwsim" "${DAEMONS[@]}")
fi

names=()
pids=()

stop_daemons() {
  trap '' TERM INT
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[$i]}" 2>/dev/null || true
    wait "${pids[$i]}" 2>/dev/null || true
    echo "run-hub: stopped ${names[$i]}" >&3
  done
  rm -f "$pid_file"
  exit 0
}
trap stop_daemons TERM INT

echo $$ >"$pid_file"
echo "run-hub: bus address   $DBUS_SYSTEM_BUS_ADDRESS" >&3
echo "run-hub: read item 5 (the device type) from another terminal:" >&3
echo "  DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SYSTEM_BUS_ADDRESS gdbus call --system --dest org.vesk.Manager --object-path /org/vesk/Manager --method org.vesk.Manager.GetItem 5" >&3
echo "run-hub: simulator commands: VESK_ROOT=$VESK_ROOT $hwsim_ctl --help" >&3
for entry in "${DAEMONS[@]}"; do
  read -r name program args <<<"$entry"
  launcher=()
  case "$name" in
    # On the board it listens on the home network. Here it gets an empty
    # network of its own, so that nothing it does reaches this machine's
    # network; it still takes part on the bus.
    veskMulticast) launcher=(unshare --net) ;;
    # Its i2c-dev calls go to the simulator through the preload library.
    veskGpio) launcher=(env "LD_PRELOAD=$build/platform/hwsim/libvesk_hwsim_preload.so") ;;
    veskSocialMedia)
      if [ -n "${VESK_TELEGRAM_MOCK_URL:-}" ]; then
        set_item() {
          gdbus call --system -d org.vesk.Manager -o /org/vesk/Manager \
            -m org.vesk.Manager.SetItem "$1" "$2" "$3" >/dev/null
        }
        set_item 508 TelegramUrl "$VESK_TELEGRAM_MOCK_URL/ep0"
        set_item 509 TelegramUrl01 "$VESK_TELEGRAM_MOCK_URL/ep1"
        set_item 510 TelegramUrl02 "$VESK_TELEGRAM_MOCK_URL/ep2"
        set_item 504 TelegramAuthen "$VESK_TELEGRAM_MOCK_AUTHEN"
        launcher=(env "SSL_CERT_FILE=$VESK_TELEGRAM_MOCK_CA")
      fi
      ;;
    # ConnMan is the fake on the private bus. veskNetwork runs in a network
    # namespace of its own that holds the hotspot's "tether" interface, so
    # that nothing it does reaches this machine's network; its commands go
    # to the action journal and its files under the root.
    veskNetwork)
      mkdir -p "$VESK_ROOT/etc"
      launcher=(unshare --net sh -c 'ip link set lo up &&
        ip link add tether type veth peer name tether-peer &&
        ip addr add 192.168.0.1/24 dev tether && ip link set tether up &&
        ip link set tether-peer up && exec "$0" "$@"')
      ;;
  esac
  # shellcheck disable=SC2086 # args are words of the list above
  "${launcher[@]}" "$build/$program" $args </dev/null >"$logs/$name.log" 2>&1 3>&- &
  names+=("$name")
  pids+=("$!")
  echo "run-hub: started $name (pid $!), log $logs/$name.log" >&3
  if [ "$name" = connmand ]; then
    # veskNetwork looks for connmand among the processes under the root.
    mkdir -p "$VESK_ROOT/proc"
    ln -sfn "/proc/$!" "$VESK_ROOT/proc/$!"
    # Two networks in reach: "HomeNet" (passphrase "homenet-pass") and a
    # hidden one.
    for _ in $(seq 1 50); do
      gdbus call --system -d net.connman -o /org/vesk/FakeConnman \
        -m org.vesk.FakeConnman.AddService wifi_02000001_486f6d654e6574_managed_psk \
        HomeNet 62 idle homenet-pass >/dev/null 2>&1 && break
      sleep 0.1
    done
    gdbus call --system -d net.connman -o /org/vesk/FakeConnman \
      -m org.vesk.FakeConnman.AddService wifi_02000001_hidden_managed_psk "" 35 idle "" >/dev/null 2>&1
  fi
  if [ "$name" = vesk-hwsim ]; then
    for _ in $(seq 1 50); do
      "$hwsim_ctl" relays >/dev/null 2>&1 && break
      sleep 0.1
    done
  fi
done

# Report a daemon that ends by itself; the others keep running.
running=${#pids[@]}
while [ "$running" -gt 0 ]; do
  ended=""
  wait -n -p ended "${pids[@]}"
  status=$?
  [ -n "$ended" ] || continue
  for i in "${!pids[@]}"; do
    if [ "${pids[$i]}" = "$ended" ]; then
      echo "run-hub: ${names[$i]} ended with status $status; see $logs/${names[$i]}.log" >&3
    fi
  done
  running=$((running - 1))
done
echo "run-hub: no daemon is running any more" >&3
rm -f "$pid_file"
exit 1
