#!/usr/bin/env bash
# Builds the libFuzzer target of veskHttpd's request handling with clang in
# build-fuzz/ and runs it. Usage: scripts/fuzz-httpd.sh [seconds] (default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
cmake -S . -B build-fuzz -G Ninja -DVESK_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --target httpd_fuzz -j3
mkdir -p build-fuzz/httpd-corpus
# The server's log lines go to the closed standard output and error; the
# fuzzer's own report still shows.
build-fuzz/tests/httpd/httpd_fuzz -max_total_time="$seconds" -max_len=8192 -timeout=20 \
    -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix=build-fuzz/ -dict=tests/httpd/fuzz/httpd.dict \
    build-fuzz/httpd-corpus tests/httpd/fuzz/corpus
