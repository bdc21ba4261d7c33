#!/usr/bin/env bash
# Load test: the linkconf window under a flood of management frames.
#
# Makes a test network of two namespaces of its own (scripts/plc-test-net.sh:
# veth pairs, removed afterwards; the host's own interfaces are never
# touched), runs plcsim on the device side with --flood RATE, and the real
# window (load_probe: the sheet on the packet-socket backend, its 100 ms
# QTimer, Qt's offscreen platform) on the host side for SECONDS. Prints the
# frames per second taken, the monitor tick intervals (p50, p99), the
# resident set size at the start and the end, the waits of queued clicks
# and what the Set Locals made during the flood left in wizard.data.
#
# Usage: scripts/load-test.sh [SECONDS]     (default 60)
# Environment:
#   LOAD_RATE   frames per second plcsim sends (default 5000)
#   PLCSIM      the plcsim binary      (default build/debug/sim/plcsim)
#   LOAD_PROBE  the load_probe binary  (default build/debug/tests/reliability/load_probe)
#
# Exit status: 0 every bound held; 1 a bound failed (the FAIL lines say
# which); 2 usage error or missing binaries; 77 skipped (not root, or no
# namespaces or veth devices).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
seconds=${1:-60}
rate=${LOAD_RATE:-5000}
plcsim=${PLCSIM:-$root/build/debug/sim/plcsim}
probe=${LOAD_PROBE:-$root/build/debug/tests/reliability/load_probe}

[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 [SECONDS]" >&2; exit 2; }
[[ $rate =~ ^[1-9][0-9]*$ ]] || { echo "load-test: LOAD_RATE must be a positive number" >&2; exit 2; }
for bin in "$plcsim" "$probe"; do
  [[ -x $bin ]] || { echo "load-test: $bin is not built" >&2; exit 2; }
done
if [[ $(id -u) -ne 0 ]]; then
  echo "load-test: SKIPPED: the test network needs root (CI runs as root; locally: sudo)" >&2
  exit 77
fi

work=$(mktemp -d /tmp/linkconf-load.XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
# Qt wants a private runtime directory; wizard.data and plc.log go to work.
mkdir -m 700 "$work/runtime" "$work/cwd"

# A sanitizer build keeps freed memory in quarantine (256 MB by default),
# which would show as growth; keep it small so the RSS figures mean the same.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1"

echo "load-test: $seconds s, plcsim flooding $rate frames/s"
"$here/plc-test-net.sh" --plcsim "$plcsim" --plcsim-arg --flood --plcsim-arg "$rate" -- \
  env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime" \
  "$probe" "$seconds" "$work/cwd"
