#!/usr/bin/env bash
# Builds the libFuzzer target of the record parsers with clang in build-fuzz/
# and runs it. Usage: scripts/fuzz-records.sh [seconds] (default 300).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
cmake -S . -B build-fuzz -G Ninja -DVESK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target records_fuzz -j4
mkdir -p build-fuzz/records-corpus
build-fuzz/tests/records/records_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix=build-fuzz/ build-fuzz/records-corpus tests/records/fuzz/corpus
