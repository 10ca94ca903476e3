#!/usr/bin/env bash
# The board's build as the README gives it: configured without its tests
# (-DBUILD_TESTING=OFF) it needs none of the tests' libraries, builds no
# test program, and still builds every program the units start.
# Usage: board-build-test.sh <source folder>
set -euo pipefail
source=$1
work=$(mktemp -d /tmp/vesk-board-build-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# GoogleTest and Google Benchmark are installed here, not on a board: the
# configuration is told not to look for them.
env -u DESTDIR cmake -S "$source" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work/configure.log" 2>&1 ||
    fail "the board's build does not configure without the tests' libraries: $(grep -m 1 -A3 'CMake Error' "$work/configure.log")"
targets=$(ninja -C "$work/build" -t targets all | cut -d: -f1)

tests=$(grep '^tests/' <<<"$targets" || true)
[ -z "$tests" ] || fail "the board's build builds tests: $(head -n 3 <<<"$tests")"
for unit in "$source"/deploy/systemd/*.service; do
    program=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
    grep -qx "[^ ]*/${program##*/}" <<<"$targets" || fail "$(basename "$unit") starts $program, which it does not build"
done
grep -qx 'httpd/libveskssl.so' <<<"$targets" || fail "the board's build lacks veskHttpd's TLS library"
echo "the board's build has the programs and no tests"
