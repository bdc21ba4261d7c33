#!/usr/bin/env bash
# Draws every page of the window, the scan dialog and the message boxes into
# docs/ as PNG files, on Qt's offscreen platform (no display needed).
# Usage: scripts/render-window.sh [build-preset]   (default: debug)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-debug}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target linkconf-render >/dev/null
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" \
  "build/$preset/ui/linkconf-render" docs 2> >(grep -v 'propagateSizeHints' >&2)
echo "rendered into docs/:"
ls docs/*.png
