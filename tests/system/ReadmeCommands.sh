#!/usr/bin/env bash
# Checks the README against the local hub: starts the hub with
# scripts/run-hub.sh on a built tree, under a temporary root and free ports
# (twice, as a reader does), then runs the README's checked command blocks
# (readme_blocks.py reads them from the README itself) as a reader would in
# a second terminal: at the top of a fresh clone, which has no build/ (the
# hub runs from the built tree, as with VESK_HUB_BUILD), with VESK_ROOT and
# the ports of this hub set. Fails when a command fails or prints what the
# README says it does not. Stops the hub also on failure and time-out.
#
#   ReadmeCommands.sh <source folder> <build folder>
set -euo pipefail
source_dir="$1"
build_dir="$2"

work="$(mktemp -d /tmp/vesk-readme-XXXXXX)"
root="$work/hub"
out="$work/run-hub.out"
hub=""
cleanup() {
  if [ -n "$hub" ] && kill -0 "$hub" 2>/dev/null; then
    kill -TERM "$hub" 2>/dev/null || true
    for _ in $(seq 1 600); do
      kill -0 "$hub" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$hub" 2>/dev/null || true
  fi
  # What a broken stop left behind: the processes of this root.
  local environ
  while IFS= read -r environ; do
    environ="${environ#/proc/}"
    kill -KILL "${environ%/environ}" 2>/dev/null || true
  done < <(grep -lxzF "VESK_ROOT=$root" /proc/[0-9]*/environ 2>/dev/null)
  # What a README command that failed left mounted under the root (the
  # read-only state folder), the innermost first.
  local mount
  while read -r _ mount _; do
    case "$mount" in "$work"/*) umount -l "$mount" 2>/dev/null || true ;; esac
  done < <(tac /proc/self/mounts)
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

fail() {
  echo "FAILED: $*"
  echo "--- run-hub.sh said:"
  tail -n 30 "$out" 2>/dev/null || true
  for log in "$root"/logs/*.log; do
    echo "--- $(basename "$log"), last lines:"
    tail -n 8 "$log" 2>/dev/null || true
  done
  exit 1
}

# The commands as the README writes them, before the hub starts: a README
# without checked blocks fails here.
/usr/bin/python3 "$(dirname "$0")/readme_blocks.py" "$source_dir/README.md" >"$work/readme.sh" ||
  fail "the README's checked blocks do not read"

source "$(dirname "$0")/../support/hub-ports.sh"

# Starts the hub and waits for its "up" line. The reader's machine keeps
# a local time other than UTC: the hub's schedules must not depend on it.
start_hub() {
  TZ=Asia/Tokyo VESK_ROOT="$root" VESK_HUB_BUILD="$build_dir" VESK_HTTP_PORT="$http_port" \
    VESK_HTTPS_PORT="$https_port" VESK_NODE_PORT="$node_port" bash "$source_dir/scripts/run-hub.sh" >"$out" 2>&1 &
  hub=$!
  for _ in $(seq 1 1200); do
    grep -q '^run-hub: up after' "$out" && return 0
    kill -0 "$hub" 2>/dev/null || fail "run-hub.sh ended before the hub was up"
    sleep 0.25
  done
  fail "the hub did not come up"
}

# A reader starts the hub more than once on the same root: the second run
# is the one the README's commands meet (the mocks have new ports then).
start_hub
echo "($SECONDS s) the hub is up; stopping it to start it again"
kill -TERM "$hub"
wait "$hub" || fail "run-hub.sh ended with status $? after SIGTERM"
hub=""
start_hub
echo "($SECONDS s) the hub is up again"

# The reader's fresh clone: the repository's files, no build tree.
mkdir "$work/repository"
for entry in "$source_dir"/*; do
  case "${entry##*/}" in build | build-*) continue ;; esac
  ln -s "$entry" "$work/repository/"
done
status=0
(
  cd "$work/repository"
  unset DBUS_SYSTEM_BUS_ADDRESS
  export VESK_ROOT="$root" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port"
  exec timeout -k 10 900 bash "$work/readme.sh"
) </dev/null || status=$?
[ "$status" != 124 ] || fail "the README's commands took too long"
[ "$status" = 0 ] || fail "a README command (status $status)"
echo "($SECONDS s) every checked README command did what the README says"
