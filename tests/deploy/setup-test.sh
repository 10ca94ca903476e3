#!/usr/bin/env bash
# What scripts/setup.sh asks the package tools to install when nothing is
# installed: with --programs (a board) no test tool, without it every tool
# the tests need. dpkg-query, apt-get and sudo are stood in for on PATH, in a
# network namespace of its own: nothing is installed or updated.
# Usage: setup-test.sh <source folder>
set -euo pipefail
source=$1
work=$(mktemp -d /tmp/vesk-setup-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\necho "$*" >>"%s/apt-get.log"\n' "$work" >"$work/bin/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/bin/sudo"

# The packages setup.sh asks for, one a line.
asked() {
    rm -f "$work/apt-get.log"
    PATH="$work/bin:$PATH" unshare --net -- bash "$source/scripts/setup.sh" "$@" >"$work/setup.out" 2>&1 ||
        fail "setup.sh $*: $(cat "$work/setup.out")"
    [ -f "$work/apt-get.log" ] || fail "setup.sh $* did not call apt-get by its name"
    grep -qx 'update -qq' "$work/apt-get.log" || fail "setup.sh $* did not update the package lists first"
    sed -n 's/^install //p' "$work/apt-get.log" | tr ' ' '\n' | grep -v '^-' | grep . | sort -u
}
mapfile -t programs < <(asked --programs)
mapfile -t everything < <(asked)
[ ${#programs[@]} -gt 0 ] || fail "setup.sh --programs asks for nothing"
# Sets of the packages asked for, for has <set> <package>.
declare -A programs_set=() everything_set=()
for package in "${programs[@]}"; do programs_set[$package]=1; done
for package in "${everything[@]}"; do everything_set[$package]=1; done
has() {
    local -n packages=${1}_set
    [ -n "${packages[$2]:-}" ]
}

# The test tools: fixed ones, then those the tests' own files call for.
tools=(
    # scripts/check-format.sh and scripts/sanitize.sh
    clang clang-format
    # Google Test with its mocks, Google Benchmark, pytest
    libgtest-dev libgmock-dev googletest libbenchmark-dev python3-pytest
)
grep -q 'find_package(GTest' "$source/cmake/Dependencies.cmake" || fail "the tests no longer find GTest: update this test"
grep -q 'find_package(benchmark' "$source/cmake/Dependencies.cmake" || fail "the benchmarks no longer find benchmark: update this test"
# The Python peers and fakes run with Debian's python3 and its packages.
tools+=(python3)
declare -A moduleOf=([aiohttp]=python3-aiohttp [websockets]=python3-websockets [gi]=python3-gi [dbus]=python3-dbus
    [pytest]=python3-pytest)
mapfile -t scripts < <(cd "$source" && git ls-files 'tests/*.py' 'platform/*.py')
[ ${#scripts[@]} -gt 0 ] || fail "no Python files found under tests/ and platform/"
mapfile -t ours < <(printf '%s\n' "${scripts[@]}" | sed 's|.*/||; s|\.py$||')
# The modules they import from outside the standard library.
(cd "$source" && /usr/bin/python3 -c '
import ast, sys
for path in sys.argv[1:]:
    for node in ast.walk(ast.parse(open(path).read(), path)):
        if isinstance(node, ast.Import):
            names = [alias.name for alias in node.names]
        elif isinstance(node, ast.ImportFrom) and node.level == 0:
            names = [node.module]
        else:
            continue
        for name in names:
            if name.split(".")[0] not in sys.stdlib_module_names:
                print(name.split(".")[0])
' "${scripts[@]}") >"$work/imports" || fail "the tests' Python files could not be read for their imports"
mapfile -t modules < <(sort -u "$work/imports")
declare -A ours_set=()
for module in "${ours[@]}"; do ours_set[$module]=1; done
for module in "${modules[@]}"; do
    has ours "$module" && continue
    [ -n "${moduleOf[$module]:-}" ] || fail "a test's Python file imports $module, whose package this test does not know"
    tools+=("${moduleOf[$module]}")
done
# Commands the tests run: package, the command's use in tests/.
commands=(
    "iproute2|ip (link|addr|netns|route)"
    "procps|(pgrep|pkill) "
    "tmux|tmux "
)
for entry in "${commands[@]}"; do
    IFS='|' read -r package use <<<"$entry"
    grep -rqE --include='*.cpp' --include='*.h' --include='*.sh' --include='*.py' "$use" "$source/tests" &&
        tools+=("$package")
done

for tool in "${tools[@]}"; do
    has everything "$tool" || fail "setup.sh does not install $tool, which the tests need"
    has programs "$tool" && fail "setup.sh --programs installs the test tool $tool"
done
# What the programs need is in the full list too.
for package in "${programs[@]}"; do
    has everything "$package" || fail "setup.sh installs $package with --programs only"
done
echo "setup.sh --programs: ${#programs[@]} packages, no test tool; setup.sh: ${#everything[@]}, the tests' ${#tools[@]} tools among them"
