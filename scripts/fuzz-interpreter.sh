#!/usr/bin/env bash
# Builds the libFuzzer target of the script language with clang in build-fuzz/
# and runs it. Usage: scripts/fuzz-interpreter.sh [seconds] (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake -S . -B build-fuzz -G Ninja -DVESK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target interpreter_fuzz -j4
mkdir -p build-fuzz/interpreter-corpus
# The scripts' error messages go to the closed standard output and error;
# the fuzzer's own report still shows.
build-fuzz/tests/interpreter/interpreter_fuzz -max_total_time="$seconds" -max_len=65536 -timeout=20 \
    -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix=build-fuzz/ \
    build-fuzz/interpreter-corpus tests/interpreter/fuzz/corpus
