#!/usr/bin/env bash
# Starts the local hub with scripts/run-hub.sh on a built tree under a fresh
# root and checks that the root holds every data file the install rules lay
# for the programs (the display font among them), as on the board, and that
# laying them wrote no install manifest into the built tree (which may be
# another person's).
# Usage: run-hub-data-test.sh <build folder> <source folder>
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d /tmp/vesk-hub-data-XXXXXX)
hub=""
source "$(dirname "$0")/../support/hub-stop.sh"
cleanup() {
    stop_hub
    rm -rf "$work"
}
trap cleanup EXIT
hub_deadline 270
fail() {
    echo "FAIL: $*" >&2
    echo "--- run-hub.sh said:" >&2
    cat "$work/run-hub.out" >&2 || true
    exit 1
}

source "$(dirname "$0")/../support/hub-ports.sh"

# What the install rules lay for the programs.
env -u DESTDIR cmake --install "$build" --prefix "$work/stage" --component data >/dev/null
[ -f "$work/stage/opt/vesk/oled/font_vi.txt" ] || fail "the display font is no data file of the install rules"

# cmake --install above wrote its manifest into the built tree; the run
# command must write none.
manifest="$build/install_manifest_data.txt"
touch "$work/before-run-hub"

root="$work/hub"
VESK_ROOT="$root" VESK_HUB_BUILD="$build" VESK_HTTP_PORT="$http_port" VESK_HTTPS_PORT="$https_port" VESK_NODE_PORT="$node_port" \
    bash "$source/scripts/run-hub.sh" >"$work/run-hub.out" 2>&1 &
hub=$!
hub_started "$hub" "$root"

# The files are laid before the daemons start.
for _ in $(seq 1 1200); do
    [ -s "$root/hub-daemons.pid" ] && break
    kill -0 "$hub" 2>/dev/null || fail "run-hub.sh ended before starting the daemons"
    sleep 0.1
done
[ -s "$root/hub-daemons.pid" ] || fail "the daemons did not start"

count=0
while IFS= read -r -d '' file; do
    relative=${file#"$work/stage/"}
    cmp -s "$file" "$root/$relative" || fail "$relative is missing under the hub's root or differs"
    count=$((count + 1))
done < <(find "$work/stage" -type f -print0)
cmp -s "$source/gpio/oled/font_vi.txt" "$root/opt/vesk/oled/font_vi.txt" || fail "the display font differs"
[ ! "$manifest" -nt "$work/before-run-hub" ] || fail "run-hub.sh wrote $manifest into the built tree"
echo "the hub's root holds the $count data files"
