#!/usr/bin/env bash
# Round trip and throughput of the transport's own websocket client next to
# cpprestsdk's websocket client, against one echo server on loopback
# (tests/peers/wsecho.py, Debian's python3-websockets).
# Usage: scripts/bench-websocket.sh [round trips] [rounds] [ws|wss]
set -euo pipefail
cd "$(dirname "$0")/.."
trips="${1:-2000}"
rounds="${2:-5}"
scheme="${3:-ws}"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target websocket_bench -j3 >/dev/null
work="$(mktemp -d)"
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
certs=()
host=127.0.0.1
if [ "$scheme" = wss ]; then
    certs=(--certdir "$work/certs")
    host=localhost
    export SSL_CERT_FILE="$work/certs/ca.pem"
fi
/usr/bin/python3 tests/peers/wsecho.py --port-file "$work/port" "${certs[@]}" &
server=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "echo server did not start" >&2; exit 1; }
# The client's frame headers go to standard output: only the table is kept.
build/tests/transport/websocket/websocket_bench "$scheme://$host:$(cat "$work/port")/" "$trips" "$rounds" \
    | grep -v '^displayHexFromString'
