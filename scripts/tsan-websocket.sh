#!/usr/bin/env bash
# Builds the transport's own websocket client and its tests with clang's
# thread sanitizer in build-tsan/ (that test program only) and runs them
# there. Fails on a failed test and on any sanitizer report (collected in
# build-tsan/sanitizer-reports/).
# Usage: scripts/tsan-websocket.sh [extra ctest arguments, e.g. --repeat until-fail:3]
set -euo pipefail
cd "$(dirname "$0")/.."
tree=build-tsan
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=thread" >/dev/null
cmake --build "$tree" -j"${JOBS:-3}" --target websocket_test

reports="$PWD/$tree/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="log_path=$reports/tsan:second_deadlock_stack=1"
status=0
ctest --test-dir "$tree" -R 'WebSocket|DataFraming|HttpMessage|CloudNode' -j"${JOBS:-3}" --timeout 900 \
    --output-on-failure "$@" || status=1
if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizer reports:" >&2
    for report in "$reports"/*; do
        echo "== $report" >&2
        head -n 60 "$report" >&2
    done
    status=1
fi
exit $status
