#!/usr/bin/env bash
# The figures of docs/BENCHMARKS.md that have a limit in the same run: builds the release preset
# and runs each benchmark program with repetitions; each ends with its table of figure / limit
# (medians; CPU time first, real time in brackets). BENCH_REPETITIONS (5) and BENCH_MIN_TIME
# (0.3 s) tune a run; further arguments go to every program (e.g. --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target bench_frame bench_lang bench_lib bench_controls
export QT_QPA_PLATFORM=offscreen
for b in bench_frame bench_lang bench_lib bench_controls; do
    echo "== $b"
    "build/release/out/$b" --benchmark_repetitions="${BENCH_REPETITIONS:-5}" \
        --benchmark_min_time="${BENCH_MIN_TIME:-0.3}" --benchmark_report_aggregates_only=true \
        --benchmark_color=false "$@" 2>&1 | grep -v 'does not support raise'
done
