#!/usr/bin/env bash
# Installs the dependencies, builds the configurator and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build -DKT_TESTS=OFF
exec ./build/bin/kt40518 "$@"
