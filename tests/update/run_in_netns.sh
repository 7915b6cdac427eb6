#!/bin/sh
# SPDX-License-Identifier: MIT
# run_in_netns.sh PROGRAM [ARGS...]: runs a test program inside a network namespace of its own,
# where 127.0.0.1 and 10.200.77.1 answer and 10.200.77.2 never does (its link address is fixed and
# the link leads nowhere), so nothing ever leaves the machine. Needs root; exits 77 (skipped)
# without it. The namespace goes away with the program.
if ! unshare -n true 2>/dev/null; then
  echo "run_in_netns.sh: cannot create a network namespace (needs root); skipped" >&2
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
