#!/usr/bin/env bash
# Runs a command inside a test network of its own: a fresh network namespace
# holding veth pairs, both ends up, and nothing else (its loopback stays
# down, IPv6 is off so the wire carries only what the test sends). Raw frames
# sent there never reach the host's interfaces, which this script does not
# touch. The namespace is removed afterwards, also when the command fails or
# the script is interrupted.
#
# Usage: scripts/netns-test.sh [--pair A:B]... [--] COMMAND [ARG...]
#   --pair A:B   a veth pair with ends A and B (default: one pair a0:b0)
# The command runs with LINKCONF_TEST_NETNS set to the namespace's name.
#
# Exit status: the command's; 77 (skipped) when the test network cannot be
# made: not root, or network namespaces or veth devices are unavailable;
# 2 for a usage error.
set -uo pipefail

usage() {
  echo "usage: $0 [--pair A:B]... [--] COMMAND [ARG...]" >&2
  exit 2
}
skip() {
  echo "netns-test: SKIPPED: $*" >&2
  exit 77
}

pairs=()
while (($#)); do
  case $1 in
    --pair)
      (($# >= 2)) || usage
      pairs+=("$2")
      shift 2
      ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
(($#)) || usage
((${#pairs[@]})) || pairs=(a0:b0)

name_ok='^[A-Za-z0-9_.-]{1,15}$'
for p in "${pairs[@]}"; do
  a=${p%%:*} b=${p#*:}
  [[ $p == *:* && $a =~ $name_ok && $b =~ $name_ok && $a != "$b" ]] ||
    { echo "netns-test: bad pair '$p' (want A:B, interface names of 1-15 characters)" >&2; exit 2; }
done

[[ $(id -u) -eq 0 ]] || skip "creating a test network namespace needs root (CI runs as root; locally: sudo)"
command -v ip >/dev/null || skip "the ip command (iproute2) is not installed"

ns="linkconf-test-$$"
child=""
cleanup() {
  # Processes still inside the namespace were started by this script; end
  # them by id so the namespace and its veth devices go away with them.
  local pids
  pids=$(ip netns pids "$ns" 2>/dev/null) || true
  [[ -n $pids ]] && kill -KILL $pids 2>/dev/null
  ip netns delete "$ns" 2>/dev/null
  return 0
}
on_signal() {
  [[ -n $child ]] && kill -TERM "$child" 2>/dev/null && wait "$child" 2>/dev/null
  exit "$1"
}

if ! err=$(ip netns add "$ns" 2>&1); then
  skip "cannot create a network namespace: $err"
fi
trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1 \
  >/dev/null 2>&1 || true
for p in "${pairs[@]}"; do
  a=${p%%:*} b=${p#*:}
  # Created inside the namespace: neither end ever exists on the host.
  if ! err=$(ip -n "$ns" link add "$a" type veth peer name "$b" 2>&1); then
    skip "cannot create the veth pair $a/$b: $err"
  fi
  ip -n "$ns" link set "$a" up && ip -n "$ns" link set "$b" up ||
    { echo "netns-test: cannot bring up $a/$b" >&2; exit 1; }
done

# In the background so that a signal to this script is handled at once.
ip netns exec "$ns" env LINKCONF_TEST_NETNS="$ns" "$@" &
child=$!
wait "$child"
status=$?
child=""
exit "$status"
