#!/bin/sh
# SPDX-License-Identifier: MIT
# run_in_netns.sh PROGRAM [ARGS...]: runs a test program inside a network namespace of its own,
# where 127.0.0.1 and 10.200.77.1 answer and 10.200.77.2 never does (its link address is fixed and
# the link leads nowhere), so nothing ever leaves the machine. Needs root: without it the run is
# skipped (exit 77), or fails with KT_REQUIRE_ALL=1, where the machine is known to allow it
# (tests/support/test_needs.h). The namespace goes away with the program.
if ! unshare -n true 2>/dev/null; then
  echo "needs a network namespace: run_in_netns.sh cannot create one (unshare -n is refused; it needs root)" >&2
  if [ "${KT_REQUIRE_ALL:-}" = 1 ]; then
    echo "FAIL: KT_REQUIRE_ALL=1: this machine must have what the test needs" >&2
    exit 1
  fi
  echo "skipped" >&2
  exit 77
fi
exec unshare -n sh -ec '
  ip link set lo up
  ip link add kt-va type veth peer name kt-vb
  ip link set kt-vb up
  ip addr add 10.200.77.1/24 dev kt-va
  ip link set kt-va up
  ip neigh replace 10.200.77.2 lladdr 02:00:00:00:00:02 dev kt-va nud permanent
  exec "$@"' sh "$@"
