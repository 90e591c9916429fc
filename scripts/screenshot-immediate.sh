#!/usr/bin/env bash
# Renders the three ways to see the report at once, offscreen: the direct query's preview, the
# job-queue manager with its designer, and the web report's page in headless Chromium, to
# docs/screenshots/immediate-*.png.
# Usage: scripts/screenshot-immediate.sh [build-dir]   (default build/ci)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/ci}"
cmake --build "$build" --target test_forms -j "$(nproc)"
out="$root/docs/screenshots"
mkdir -p "$out"
cd "$build/tests/forms"
QT_QPA_PLATFORM=offscreen KT_TEST_DATA_DIR="$root/data" KT_OUT_DIR="$build/out" ASAN_OPTIONS=detect_leaks=0 \
  KT_SCREENSHOT_DIR="$out" "$build/out/test_forms" --gtest_filter='ImmediateRun.ScreenshotsOfTheThreeWays' --gtest_brief=1
ls "$out"/immediate-*.png
