#!/usr/bin/env bash
# Inside a test network that scripts/netns-test.sh made: moves the named
# interfaces (the far ends of its veth pairs) into a second namespace of its
# own, so that the program sees only the near ends, as it would on a host
# whose devices sit behind its adapters. Runs the command with
# LINKCONF_FAR_NETNS set to that namespace's name, then removes it (the
# veth pairs it held go with it), also when the command fails or the script
# is interrupted.
#
# Usage: scripts/netns-test.sh --pair a0:b0 -- scripts/far-netns.sh b0 -- COMMAND [ARG...]
#
# Exit status: the command's; 77 when not inside a test network; 2 for a
# usage error.
set -uo pipefail

usage() {
  echo "usage: $0 INTERFACE... -- COMMAND [ARG...]" >&2
  exit 2
}

ends=()
while (($#)) && [[ $1 != -- ]]; do
  ends+=("$1")
  shift
done
(($# >= 2)) && ((${#ends[@]})) || usage
shift

# Only inside the namespace netns-test.sh made for this run.
test_ns=${LINKCONF_TEST_NETNS:-}
if [[ $test_ns != linkconf-test-* || $test_ns == */* ]] ||
  [[ $(stat -L -c %i /proc/self/ns/net) != $(stat -L -c %i "/run/netns/$test_ns" 2>/dev/null) ]]; then
  echo "far-netns: SKIPPED: not inside a test network made by scripts/netns-test.sh" >&2
  exit 77
fi

far="$test_ns-far"
child=""
cleanup() {
  local pids
  pids=$(ip netns pids "$far" 2>/dev/null) || true
  [[ -n $pids ]] && kill -KILL $pids 2>/dev/null
  ip netns delete "$far" 2>/dev/null
  return 0
}
on_signal() {
  [[ -n $child ]] && kill -TERM "$child" 2>/dev/null && wait "$child" 2>/dev/null
  exit "$1"
}

ip netns add "$far" || { echo "far-netns: cannot create a second namespace" >&2; exit 1; }
trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

ip netns exec "$far" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
  >/dev/null 2>&1 || true
for e in "${ends[@]}"; do
  ip link set "$e" netns "$far" && ip -n "$far" link set "$e" up ||
    { echo "far-netns: cannot move $e into the second namespace" >&2; exit 1; }
done

LINKCONF_FAR_NETNS="$far" "$@" &
child=$!
wait "$child"
status=$?
child=""
exit "$status"
