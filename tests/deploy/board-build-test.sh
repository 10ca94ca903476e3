#!/usr/bin/env bash
# The board's build as the README gives it: configured without its tests
# (-DBUILD_TESTING=OFF) it needs none of the tests' libraries, builds no
# test program and nothing it does not install (no simulator, no fake
# ConnMan), builds every program the units start, carries no debug
# information, and the README installs it stripped.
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

# Every program and library it links is installed: nothing of the stand-ins
# the tests and the local hub use (the simulator, the fake ConnMan).
installed=$(grep -rh --include=cmake_install.cmake 'file(INSTALL' "$work/build" |
    grep -o "\"$work/build/[^\"]*\"" | tr -d '"' | sed "s|^$work/build/||" | sort -u)
built=$(ninja -C "$work/build" -t targets all |
    sed -n 's/^\([^ ]*\): \(CXX\|C\)_\(EXECUTABLE\|SHARED_LIBRARY\|MODULE_LIBRARY\)_LINKER.*/\1/p')
for output in $built; do
    grep -qx "$output" <<<"$installed" || fail "the board's build builds $output, which it does not install"
done
stand_ins=$(grep -E '^platform/(hwsim|connman/connmand)' <<<"$targets" || true)
[ -z "$stand_ins" ] || fail "the board's build builds the tests' stand-ins: $(head -n 3 <<<"$stand_ins")"

# No debug information: a build type without -g, unless the owner asks.
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$work/build/CMakeCache.txt")
[ "$build_type" = Release ] || fail "the board's build type is '$build_type', not Release"
with_debug=$(grep -c -e '"command": "[^"]* -g[0-9]* ' "$work/build/compile_commands.json" || true)
[ "$with_debug" = 0 ] || fail "the board's build compiles $with_debug files with debug information"

# The README's board steps configure for Release and install stripped.
readme="$source/README.md"
grep -q '^ *cmake -S \. -B build -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release$' "$readme" ||
    fail "the README's board build is not configured with -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release"
grep -q '^ *cmake --install build --prefix / --strip$' "$readme" ||
    fail "the README's board steps do not install stripped (cmake --install build --prefix / --strip)"
echo "the board's build has the programs and no tests"
