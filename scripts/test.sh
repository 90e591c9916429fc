#!/usr/bin/env bash
# Installs the dependencies, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# every test program, then builds the fuzz targets and runs each for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache: the same sources in another checkout (CI clones afresh) hit the same cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
bash scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci -j "$(nproc)"
ctest --preset ci
bash scripts/fuzz.sh
