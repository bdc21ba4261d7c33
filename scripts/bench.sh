#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks, printing each figure as
# a ratio against a reference measured in the same run:
#   drain_bench   the ring drain on the emulated driver, against polling
#                 the ring slot by slot
#   wire_bench    on real packet sockets, over 16 veth pairs in a network
#                 namespace of its own (scripts/netns-test.sh makes it and
#                 removes it): the drain against libpcap, the idle tick's
#                 processor time against no tick, discovery against its
#                 fixed 212 ms of waiting
#
# Usage: scripts/bench.sh [--idle-seconds N] [drain|idle|discovery]...
#   (arguments go to wire_bench; default: all three, 20 s per idle phase)
# wire_bench needs root for the namespace; without it, it is skipped.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target drain_bench wire_bench

echo "== drain_bench (emulated driver) =="
build/release/bench/drain_bench --benchmark_min_time=0.2 2>/dev/null | grep -E '^(drain|BM_)'

pairs=()
for i in $(seq 0 15); do pairs+=(--pair "a$i:b$i"); done
status=0
scripts/netns-test.sh "${pairs[@]}" -- build/release/bench/wire_bench "$@" || status=$?
if [[ $status -eq 77 ]]; then
  echo "wire_bench: skipped (needs root and network namespaces)"
  status=0
fi
exit "$status"
