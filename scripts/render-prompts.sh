#!/usr/bin/env bash
# Renders the installation prompts attach-usb and attach-eth to
# docs/attach-usb.png and docs/attach-eth.png on Qt's offscreen platform
# (no display needed). Builds the render tool with the debug preset first.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset debug >/dev/null
cmake --build --preset debug --target render_prompts
mkdir -p docs
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" build/debug/tests/ui/render_prompts docs
echo "wrote docs/attach-usb.png and docs/attach-eth.png"
