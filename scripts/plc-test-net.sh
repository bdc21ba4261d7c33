#!/usr/bin/env bash
# Runs a command against plcsim in a test network of two network namespaces
# of its own:
#
#   host side    linkconf-test-PID       a0  a1     the command runs here
#                                         |   |     (veth pairs)
#   device side  linkconf-test-PID-dev   b0  b1     plcsim serves b0 and b1
#
# so the command's adapter enumeration sees a0 and a1 only, never plcsim's
# ends. plcsim takes the topology's first adapter on b0 and its second on
# b1 (with the built-in network b1 has nothing behind it). Both namespaces
# hold nothing else (loopback down, IPv6 off: the wires carry only what the
# test and plcsim send) and are removed afterwards with plcsim ended, also
# when the command fails or the script is interrupted. The host's own
# interfaces are never touched.
#
# Usage: scripts/plc-test-net.sh --plcsim PATH [--topology FILE] [--plcsim-arg ARG]...
#                                [--] COMMAND [ARG...]
#   --plcsim-arg ARG  one more argument for plcsim (e.g. --flood 5000 for a
#                     load test)
#
# The command runs with
#   LINKCONF_TEST_NETNS  the host-side namespace's name
#   PLCSIM_REPORT        the file plcsim rewrites after every change of keys
#   PLCSIM_PID           plcsim's process id (SIGUSR1 prints the report)
#
# Exit status: the command's; 77 (skipped) when the test network cannot be
# made: not root, or namespaces or veth devices unavailable; 2 for a usage
# error; 1 when plcsim does not start, or does not end with status 0 on
# SIGTERM after a command that passed.
set -uo pipefail

usage() {
  echo "usage: $0 --plcsim PATH [--topology FILE] [--plcsim-arg ARG]... [--] COMMAND [ARG...]" >&2
  exit 2
}
skip() {
  echo "plc-test-net: SKIPPED: $*" >&2
  exit 77
}

plcsim="" topology=""
extra=()
while (($#)); do
  case $1 in
    --plcsim) (($# >= 2)) || usage; plcsim=$2; shift 2 ;;
    --topology) (($# >= 2)) || usage; topology=$2; shift 2 ;;
    --plcsim-arg) (($# >= 2)) || usage; extra+=("$2"); shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
(($#)) && [[ -n $plcsim ]] || usage
[[ -x $plcsim ]] || { echo "plc-test-net: $plcsim is not an executable" >&2; exit 2; }
[[ -z $topology || -r $topology ]] || { echo "plc-test-net: cannot read $topology" >&2; exit 2; }

[[ $(id -u) -eq 0 ]] || skip "creating test network namespaces needs root (CI runs as root; locally: sudo)"
command -v ip >/dev/null || skip "the ip command (iproute2) is not installed"

host="linkconf-test-$$"
dev="linkconf-test-$$-dev"
work=$(mktemp -d /tmp/plc-test-net.XXXXXX) || exit 1
report="$work/report"
sim_pid="" child=""

# Ends plcsim by its id: SIGTERM, then SIGKILL if it has not gone within
# three seconds. Leaves its exit status in sim_status.
sim_status=""
stop_plcsim() {
  [[ -n $sim_pid ]] || return 0
  kill -TERM "$sim_pid" 2>/dev/null
  for _ in $(seq 30); do
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$sim_pid" 2>/dev/null
  wait "$sim_pid" 2>/dev/null
  sim_status=$?
  sim_pid=""
}
cleanup() {
  stop_plcsim
  local ns pids
  for ns in "$host" "$dev"; do
    # Anything still inside was started by this script.
    pids=$(ip netns pids "$ns" 2>/dev/null) || true
    [[ -n $pids ]] && kill -KILL $pids 2>/dev/null
    ip netns delete "$ns" 2>/dev/null
  done
  rm -rf "$work"
  return 0
}
on_signal() {
  [[ -n $child ]] && kill -TERM "$child" 2>/dev/null && wait "$child" 2>/dev/null
  exit "$1"
}

if ! err=$(ip netns add "$host" 2>&1); then
  rm -rf "$work"
  skip "cannot create a network namespace: $err"
fi
trap cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM
ip netns add "$dev" 2>/dev/null || skip "cannot create a second network namespace"

for ns in "$host" "$dev"; do
  ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 \
    net.ipv6.conf.default.disable_ipv6=1 >/dev/null 2>&1 || true
done
for n in 0 1; do
  # Made inside the host-side namespace with the peer moved straight to the
  # device side: neither end ever exists in the host's own namespace.
  if ! err=$(ip -n "$host" link add "a$n" type veth peer name "b$n" netns "$dev" 2>&1); then
    skip "cannot create the veth pair a$n/b$n: $err"
  fi
  ip -n "$host" link set "a$n" up && ip -n "$dev" link set "b$n" up ||
    { echo "plc-test-net: cannot bring up a$n/b$n" >&2; exit 1; }
done

args=(--interface b0 --interface b1 --report "$report")
[[ -n $topology ]] && args+=(--topology "$topology")
args+=("${extra[@]}")
ip netns exec "$dev" "$plcsim" "${args[@]}" >"$work/plcsim.log" 2>&1 &
sim_pid=$!
# plcsim writes its first report once its sockets are open.
for _ in $(seq 50); do
  [[ -s $report ]] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -s $report ]]; then
  echo "plc-test-net: plcsim did not start:" >&2
  cat "$work/plcsim.log" >&2
  exit 1
fi

ip netns exec "$host" env LINKCONF_TEST_NETNS="$host" PLCSIM_REPORT="$report" \
  PLCSIM_PID="$sim_pid" "$@" &
child=$!
wait "$child"
status=$?
child=""

stop_plcsim
if [[ $sim_status != 0 ]]; then
  echo "plc-test-net: plcsim ended with status $sim_status on SIGTERM:" >&2
  cat "$work/plcsim.log" >&2
  ((status == 0)) && status=1
fi
exit "$status"
