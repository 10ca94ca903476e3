#!/usr/bin/env bash
# Sets up, builds and starts the local hub on this machine, under a root
# folder of its own, with system actions journalled instead of carried out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
echo "run-hub: the build is ready in build/; no daemon is started yet."
