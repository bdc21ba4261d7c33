#!/usr/bin/env bash
# Everything a fresh Debian 12 machine needs to build linkconf and run every
# test: installs missing packages, then builds and tests twice, once with
# warnings as errors and once under AddressSanitizer and UBSan, then runs
# every fuzz harness for a minute. Exits
# non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
for preset in ci ci-asan; do
  echo "== $preset: configure, build, test"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" --timeout 600
done
echo "== package: build, install into a fresh root, validate"
scripts/check-package.sh
echo "== fuzz: a short run of every harness"
scripts/fuzz.sh "${LINKCONF_FUZZ_SECONDS:-60}"
echo "== all tests passed"
