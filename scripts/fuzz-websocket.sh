#!/usr/bin/env bash
# Builds the libFuzzer target of the transport's own websocket client (the
# handshake reply and the frame stream) with clang in build-fuzz/ and runs
# it. Usage: scripts/fuzz-websocket.sh [seconds] (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake -S . -B build-fuzz -G Ninja -DVESK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target websocket_fuzz -j3
mkdir -p build-fuzz/websocket-corpus
build-fuzz/tests/transport/websocket_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ \
    build-fuzz/websocket-corpus tests/transport/websocket/fuzz/corpus
