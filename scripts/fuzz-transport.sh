#!/usr/bin/env bash
# Builds the libFuzzer target of the transport's parsers with clang in
# build-fuzz/ and runs it. Usage: scripts/fuzz-transport.sh [seconds] (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake -S . -B build-fuzz -G Ninja -DVESK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target transport_fuzz -j4
mkdir -p build-fuzz/transport-corpus
# The catalogue messages name the blocks they read on the closed standard
# output; the fuzzer's own report still shows.
build-fuzz/tests/transport/transport_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -close_fd_mask=1 -artifact_prefix=build-fuzz/ \
    build-fuzz/transport-corpus tests/transport/fuzz/corpus
