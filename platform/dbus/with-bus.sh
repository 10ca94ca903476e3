#!/usr/bin/env bash
# Starts a private D-Bus bus and the manager service, runs a command with
# DBUS_SYSTEM_BUS_ADDRESS pointing at that bus (and VESK_BUS_PID and
# VESK_MANAGER_PID naming the two), then stops both by their pids.
#
#   with-bus.sh [manager options ...] -- command [args ...]
#   with-bus.sh --bus-only -- command [args ...]
#
# With --bus-only it starts the bus alone: the command starts the manager
# itself (the local hub's starter keeps it running as its unit would).
# Manager options are passed to vesk-manager (--state, --seed, --catalogues,
# --time-scale, --hold-ready). The manager binary is taken from
# VESK_MANAGER_BIN, else from build/platform/manager/. The command's exit
# status is returned.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
manager="${VESK_MANAGER_BIN:-$source_dir/build/platform/manager/vesk-manager}"
# shellcheck source=scripts/process-identity.sh
source "$source_dir/scripts/process-identity.sh"

bus_only=""
if [ "${1:-}" = --bus-only ]; then
  bus_only=1
  shift
fi
manager_args=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  manager_args+=("$1")
  shift
done
if [ $# -eq 0 ]; then
  echo "usage: with-bus.sh [manager options ...] -- command [args ...]" >&2
  exit 2
fi
shift
if [ $# -eq 0 ]; then
  echo "with-bus.sh: no command given" >&2
  exit 2
fi
if [ -z "$bus_only" ] && [ ! -x "$manager" ]; then
  echo "with-bus.sh: manager not built: $manager" >&2
  exit 2
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vesk-bus-XXXXXX")"
chmod 700 "$work"
bus_pid=""
bus_identity=""
manager_pid=""
manager_identity=""

# SIGTERM to each of the two, once, and only while its pid is still the
# process started here (scripts/process-identity.sh): once it has ended,
# its pid may be another process's.
# shellcheck disable=SC2317 # run by the trap below
stop_all() {
  trap '' INT TERM HUP
  if [ -n "$manager_pid" ]; then
    # shellcheck disable=SC2086 # the identity's two words
    ! is_running "$manager_pid" $manager_identity || kill -TERM "$manager_pid" 2>/dev/null || true
    wait "$manager_pid" 2>/dev/null || true
  fi
  # A stop right after the bus forked, before its pid was read below.
  if [ -z "$bus_pid" ] && read -r bus_pid 2>/dev/null <"$work/pid"; then
    bus_identity="$(identity_of "$bus_pid")" || bus_identity=""
  fi
  if [ -n "$bus_identity" ]; then
    # shellcheck disable=SC2086
    ! is_running "$bus_pid" $bus_identity || kill -TERM "$bus_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

dbus-daemon --config-file="$here/vesk-bus.conf" --address="unix:path=$work/bus" \
  --fork --print-address=3 --print-pid=4 3>"$work/address" 4>"$work/pid"
bus_pid="$(tr -d '[:space:]' <"$work/pid")"
bus_identity="$(identity_of "$bus_pid")" || bus_identity=""
DBUS_SYSTEM_BUS_ADDRESS="$(head -n1 "$work/address")"
export DBUS_SYSTEM_BUS_ADDRESS

if [ -n "$bus_only" ]; then
  export VESK_BUS_PID="$bus_pid"
  set +e
  "$@"
  status=$?
  set -e
  exit $status
fi

if [ -z "${VESK_ROOT:-}" ]; then
  state_default=(--state "$work/manager-state.db")
else
  state_default=()
fi
"$manager" "${state_default[@]}" "${manager_args[@]}" &
manager_pid=$!
manager_identity="$(identity_of "$manager_pid")" || manager_identity=""

# The service owns its name only when it is ready to answer.
ready=""
for _ in $(seq 1 200); do
  if dbus-send --bus="$DBUS_SYSTEM_BUS_ADDRESS" --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.vesk.Manager 2>/dev/null |
      grep -q "boolean true"; then
    ready=1
    break
  fi
  if ! kill -0 "$manager_pid" 2>/dev/null; then
    echo "with-bus.sh: the manager service ended early" >&2
    exit 1
  fi
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "with-bus.sh: the manager service did not come up" >&2
  exit 1
fi

export VESK_BUS_PID="$bus_pid" VESK_MANAGER_PID="$manager_pid"
set +e
"$@"
status=$?
set -e
exit $status
