#!/usr/bin/env bash
# Renders a form holding every control of the control layer to build/<dir>/screenshots/controls.png
# (offscreen). Usage: scripts/screenshot-controls.sh [build-dir]   (default build/dev)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/dev}"
cmake --build "$build" --target test_controls -j2
out="$build/screenshots"
mkdir -p "$out"
QT_QPA_PLATFORM=offscreen KT_SCREENSHOT_DIR="$out" "$build/out/test_controls" \
  --gtest_filter='Screenshot.*' --gtest_brief=1
echo "$out/controls.png"
