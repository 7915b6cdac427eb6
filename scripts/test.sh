#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 scripts/folder_graph.py
bash scripts/build.sh build-test -DKT_SANITIZE=ON -DKT_TESTS=ON
cd build-test
ctest --output-on-failure -j "$(nproc)" --timeout 600
