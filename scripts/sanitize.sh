#!/usr/bin/env bash
# Builds the project and its tests with clang's address and undefined-behaviour
# sanitizers in build-sanitize/ and runs the test suite there. Fails on a
# failed test and on any sanitizer report, also from the programs the tests
# start (reports are collected in build-sanitize/sanitizer-reports/).
# Usage: scripts/sanitize.sh [extra ctest arguments, e.g. -R Manager]
set -euo pipefail
cd "$(dirname "$0")/.."
tree=build-sanitize
sanitizers=address,undefined
flags="-fsanitize=$sanitizers -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$sanitizers" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$sanitizers" >/dev/null
cmake --build "$tree" -j"${JOBS:-4}"

reports="$PWD/$tree/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitize.supp:print_suppressions=0"
status=0
ctest --test-dir "$tree" -j"${JOBS:-4}" --timeout 900 --output-on-failure "$@" || status=1
if compgen -G "$reports/*" >/dev/null; then
    echo "sanitizer reports:" >&2
    for report in "$reports"/*; do
        echo "== $report" >&2
        head -n 40 "$report" >&2
    done
    status=1
fi
exit $status
