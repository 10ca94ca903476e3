#!/usr/bin/env bash
# hub-status.sh on a program waiting to be started again: the wait it shows
# is the time left rounded up, never more, and a time it cannot read shows
# the program only as stopped.
set -euo pipefail
src="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/local-hub" "$tmp/logs"
: >"$tmp/local-hub/settings"
boot="$(cat /proc/sys/kernel/random/boot_id)"
failed=0

# A line that names no running process: this shell's pid with a start tick
# not its own.
row_for() {
  echo "veskRestful $$ 1 $boot $1" >"$tmp/local-hub/programs"
  VESK_ROOT="$tmp" bash "$src/scripts/hub-status.sh" | awk '$1 == "veskRestful"' || true
}

# <microseconds from now>: the shown wait lies between the time left when
# hub-status.sh ended and when it started, each rounded up (at least 0).
for offset in 5000000 4300000 1000001 1 -3000000; do
  before="${EPOCHREALTIME//[!0-9]/}"
  at=$((before + offset))
  row="$(row_for "again-at=$((at / 1000000)).$(printf '%06d' $((at % 1000000)))")"
  after="${EPOCHREALTIME//[!0-9]/}"
  most=$(((at - before + 999999) / 1000000))
  least=$(((at - after + 999999) / 1000000))
  [ "$most" -ge 0 ] || most=0
  [ "$least" -ge 0 ] || least=0
  if [[ "$row" =~ ^veskRestful\ +stopped,\ starting\ again\ in\ ([0-9]+)\ s\  ]] &&
    [ "${BASH_REMATCH[1]}" -ge "$least" ] && [ "${BASH_REMATCH[1]}" -le "$most" ]; then
    echo "ok: due in $offset us: $row"
  else
    echo "FAILED: due in $offset us (between $least and $most s): $row"
    failed=1
  fi
done

for more in "again-at=soon" "again-at=17.5" "again-at=$((${EPOCHREALTIME%.*} + 5))" "again-at=1.000000x"; do
  row="$(row_for "$more")"
  if [[ "$row" =~ ^veskRestful\ +stopped\ +$$\  ]]; then
    echo "ok: $more: $row"
  else
    echo "FAILED: $more is shown: $row"
    failed=1
  fi
done
exit "$failed"
