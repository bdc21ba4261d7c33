#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks, printing each figure as
# a ratio against a reference measured in the same run:
#   drain_bench   the ring drain on the emulated driver, against polling
#                 the ring slot by slot
#   wire_bench    on real packet sockets, over veth pairs whose near ends
#                 are the program's adapters and whose far ends sit in a
#                 second namespace (scripts/netns-test.sh and
#                 scripts/far-netns.sh make both and remove them): with one
#                 pair, the drain against libpcap and discovery against its
#                 fixed 212 ms of waiting; with 16 pairs, the drain against
#                 libpcap and the idle tick's processor time against no tick
#
# Usage: scripts/bench.sh [--idle-seconds N]   (default 20 s per idle phase)
# wire_bench needs root for the namespaces; without it, it is skipped.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
idle=(--idle-seconds 20)
if (($#)); then
  [[ $1 == --idle-seconds && $# -eq 2 ]] || { echo "usage: $0 [--idle-seconds N]" >&2; exit 2; }
  idle=(--idle-seconds "$2")
fi

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target drain_bench wire_bench

echo "== drain_bench (emulated driver) =="
build/release/bench/drain_bench --benchmark_min_time=0.2 2>/dev/null | grep -oE 'drain of .*'

# wire_bench on N veth pairs: near ends a0.., far ends b0.. moved away.
wire() {
  local n=$1 pairs=() ends=()
  shift
  for ((i = 0; i < n; i++)); do
    pairs+=(--pair "a$i:b$i")
    ends+=("b$i")
  done
  scripts/netns-test.sh "${pairs[@]}" -- scripts/far-netns.sh "${ends[@]}" -- \
    build/release/bench/wire_bench "$@"
}
status=0
wire 1 drain discovery || status=$?
if ((status == 0)); then wire 16 drain idle "${idle[@]}" || status=$?; fi
if ((status == 77)); then
  echo "wire_bench: skipped (needs root and network namespaces)"
  status=0
fi
exit "$status"
