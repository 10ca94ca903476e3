#!/usr/bin/env bash
# Round trip and throughput of the transport's own websocket client next to
# cpprestsdk's websocket client, against one server on loopback: an echo
# server (tests/peers/wsecho.py, Debian's python3-websockets), or with
# "node" the transport's mock cloud node (tests/peers/cloudnode.py), which
# answers ping calls and takes in the burst of texts.
# Usage: scripts/bench-websocket.sh [round trips] [rounds] [ws|wss] [echo|node]
set -euo pipefail
cd "$(dirname "$0")/.."
trips="${1:-2000}"
rounds="${2:-5}"
scheme="${3:-ws}"
peer="${4:-echo}"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target websocket_bench -j3 >/dev/null
work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
host=127.0.0.1
tls=()
if [ "$scheme" = wss ]; then
    host=localhost
    export SSL_CERT_FILE="$work/certs/ca.pem"
fi
path=/
if [ "$peer" = node ]; then
    [ -f tests/peers/cloudnode.py ] || { echo "no mock cloud node in tests/peers" >&2; exit 1; }
    echo '{"deviceId": "dev-1", "nodeAccessToken": "bench"}' > "$work/state.json"
    [ "$scheme" = ws ] && tls=(--plain)
    /usr/bin/python3 tests/peers/cloudnode.py --port-file "$work/port" --certdir "$work/certs" \
        --script "$work/script.json" --record /dev/null --state "$work/state.json" "${tls[@]}" &
    path=/dev-1/SHA-256/bench/60
else
    [ "$scheme" = wss ] && tls=(--certdir "$work/certs")
    /usr/bin/python3 tests/peers/wsecho.py --port-file "$work/port" "${tls[@]}" &
fi
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "server did not start" >&2; exit 1; }
# The client's frame headers go to standard output: only the table is kept.
build/tests/transport/websocket/websocket_bench "$scheme://$host:$(cat "$work/port")$path" "$trips" "$rounds" \
    "$peer" | grep -v '^displayHexFromString'
