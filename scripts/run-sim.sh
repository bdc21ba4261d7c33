#!/usr/bin/env bash
# Builds linkconf-sim and opens it on the built-in emulated powerline network
# (one local device and three stations). No hardware and no privileges needed.
# Its wizard.data and plc.log live in ${XDG_DATA_HOME:-~/.local/share}/linkconf-sim.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake --preset release >/dev/null
cmake --build --preset release --target linkconf-sim -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-sim: no display. Run this from a desktop session, or try it headless with:" >&2
  echo "  xvfb-run -a $0" >&2
  exit 1
fi

binary="$PWD/build/release/ui/linkconf-sim"
workdir="${XDG_DATA_HOME:-$HOME/.local/share}/linkconf-sim"
mkdir -p "$workdir"
cd "$workdir"
exec "$binary"
