#!/usr/bin/env bash
# Builds the libFuzzer target over veskTransport's handling of a frame from
# the node with clang in build-fuzz/ and runs it.
# Usage: scripts/fuzz-receiver.sh [seconds] (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake -S . -B build-fuzz -G Ninja -DVESK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target receiver_fuzz -j3
mkdir -p build-fuzz/receiver-corpus
# The controller's logs go to standard error; the fuzzer's own report still shows.
build-fuzz/tests/transport/receiver_fuzz -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix=build-fuzz/ \
    build-fuzz/receiver-corpus tests/transport/fuzz/frames
