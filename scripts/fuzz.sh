#!/usr/bin/env bash
# Builds the fuzz harnesses (preset `fuzz`: clang, libFuzzer, ASan + UBSan)
# and runs each for the given number of seconds (default 60) on a copy of its
# committed seed corpus (fuzz/corpus/<harness>/). Fails on the first crash,
# leak, sanitizer report or failed check; the input that did it is kept in
# build/fuzz/findings/<harness>/ and named in the output.
#
#   scripts/fuzz.sh [seconds-per-harness]
#
# The harnesses work in a scratch directory of their own (they change the
# working directory), so every path handed to them is absolute.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: $0 [seconds-per-harness]" >&2; exit 2; }

scripts/install-deps.sh
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

out="$root/build/fuzz/findings"
work="$root/build/fuzz/corpus-run"
status=0
for harness in receive config log; do
  rm -rf "$work/$harness"
  mkdir -p "$work/$harness" "$out/$harness"
  cp "$root/fuzz/corpus/$harness/"* "$work/$harness/"
  echo "== fuzz_$harness: $seconds s"
  if ! "$root/build/fuzz/fuzz/fuzz_$harness" \
      -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$out/$harness/" "$work/$harness" 2>"$out/$harness.log"; then
    tail -n 40 "$out/$harness.log"
    echo "== fuzz_$harness FAILED; input kept in $out/$harness/" >&2
    status=1
    continue
  fi
  grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$out/$harness.log" || true
done
[ "$status" -eq 0 ] && echo "== no findings"
exit "$status"
