#!/usr/bin/env bash
# Installs the dependencies, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs every test. In CI (CI=true; .ci/run sets KT_REQUIRE_ALL=1 itself) the machine has root,
# network namespaces and Xvfb, and a test skipped for want of them fails (scripts/ctest.sh).
# Extra arguments go to ctest (for example -L core, or -R pattern).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
python3 scripts/folder_graph.py
bash scripts/build.sh build-test -DKT_SANITIZE=ON -DKT_TESTS=ON -DKT_WERROR=ON
if [ "${CI:-}" = true ]; then
  export KT_REQUIRE_ALL=1
fi
exec bash scripts/ctest.sh build-test --output-on-failure -j "$(nproc)" --timeout 600 "$@"
