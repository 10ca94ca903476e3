#!/usr/bin/env bash
# Sets up, builds and runs every test. CTest's summary is the last output.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
