#!/usr/bin/env bash
# ctest.sh BUILD_DIR [CTEST_ARGS...]: runs the tests of a build folder with ctest.
# With KT_REQUIRE_ALL=1 (CI, through scripts/test.sh) the machine is known to have root, network
# namespaces and a display (Xvfb): a test that CTest reports as skipped (a script's exit 77, a
# GoogleTest skip) then fails the run, named below. Inside the test programs the same variable
# turns a skip for want of root, a namespace or a display into a failure (tests/support/test_needs.h).
set -uo pipefail
dir=${1:?usage: scripts/ctest.sh BUILD_DIR [CTEST_ARGS...]}
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
(cd "$dir" && ctest "$@") 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
if [ "${KT_REQUIRE_ALL:-}" = 1 ]; then
  # CTest's summary names them: "  123 - e2e_walkthrough (Skipped)".
  skipped=$(grep -E '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
  if [ -n "$skipped" ]; then
    echo "KT_REQUIRE_ALL=1: this machine must run every test, but these were skipped:" >&2
    echo "$skipped" >&2
    status=1
  fi
fi
exit "$status"
