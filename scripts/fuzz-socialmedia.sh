#!/usr/bin/env bash
# Builds the libFuzzer target of the Telegram bridge's records and reply
# reading with clang in build-fuzz/ and runs it.
# Usage: scripts/fuzz-socialmedia.sh [seconds] (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake -S . -B build-fuzz -G Ninja -DVESK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target socialmedia_fuzz -j3
mkdir -p build-fuzz/socialmedia-corpus
build-fuzz/tests/socialmedia/socialmedia_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ build-fuzz/socialmedia-corpus tests/socialmedia/fuzz/corpus
