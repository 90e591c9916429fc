#!/usr/bin/env bash
# Renders the three pages of the Wclr31 condition form (conditions, system options, periodic
# settings) offscreen to docs/screenshots/wclr31-*.png, and the work-centre panel in both of its
# inputs beside the vertical date range to docs/screenshots/condition-panels.png, and the condition
# page under interface code page 950 (traditional characters) to docs/screenshots/wclr31-big5.png,
# and the three pages under interface code page 437 with the shipped English language files side by
# side to docs/screenshots/wclr31-english.png.
# Usage: scripts/screenshot-wclr31.sh [build-dir]   (default build/ci)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/ci}"
cmake --build "$build" --target test_forms test_lang Wclr31C ReportDeskS MantleWorkCenter Ktlanguage -j "$(nproc)"
out="$root/docs/screenshots"
mkdir -p "$out"
cd "$build/tests/forms"
QT_QPA_PLATFORM=offscreen KT_TEST_DATA_DIR="$root/data" KT_OUT_DIR="$build/out" ASAN_OPTIONS=detect_leaks=0 \
  KT_SCREENSHOT_DIR="$out" "$build/out/test_forms" --gtest_filter='Wclr31Test.ScreenshotsOfThePages:ChecksScreenshot.*' --gtest_brief=1
cd "$build/tests/lang"
QT_QPA_PLATFORM=offscreen KT_TEST_DATA_DIR="$root/data" KT_OUT_DIR="$build/out" ASAN_OPTIONS=detect_leaks=0 \
  KT_SCREENSHOT_DIR="$out" "$build/out/test_lang" --gtest_filter='Wclr31Big5.Screenshot:Wclr31English.Screenshot' --gtest_brief=1
ls "$out"/*.png
