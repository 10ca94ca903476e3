#!/usr/bin/env bash
# Installs what is missing and builds into build/: everything, or only the
# given targets (target names or files under build/, as ninja takes them).
#
#   build.sh [target ...]
#
# CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (default: the cores).
set -euo pipefail
cd "$(dirname "$0")/.."
echo "build: checking the Debian packages (scripts/setup.sh)"
bash scripts/setup.sh
echo "build: configuring build/ (cmake)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
if [ $# -gt 0 ]; then
  echo "build: building $* ($jobs jobs)"
  cmake --build build -j"$jobs" --target "$@"
else
  echo "build: building everything, tests included ($jobs jobs)"
  cmake --build build -j"$jobs"
fi
