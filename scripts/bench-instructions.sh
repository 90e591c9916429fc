#!/usr/bin/env bash
# Instruction counts (callgrind) of the figures of bench_frame and bench_lang and of their limits:
# repeatable where times on a shared machine are not. Each figure is run three times after the
# warm-up, only the measured work collected; printed per run, with figure / limit.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j2 --target bench_frame bench_lang >/dev/null
export QT_QPA_PLATFORM=offscreen
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
count() { # program
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$dir/$1.%p" \
        "build/release/out/$1" --instructions >/dev/null 2>&1
}
count bench_frame
count bench_lang
# One file per dump: its trigger names the figure, its totals line the instructions.
declare -A ir
for f in "$dir"/*; do
    name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
    total=$(sed -n 's/^totals: //p' "$f")
    [ -n "$name" ] && [ -n "$total" ] && ir[$name]=$((total / 3))
done
printf '%-32s %14s   %-28s %14s %7s\n' figure "Ir per run" limit "Ir per run" ratio
for pair in BM_GetControllerTo272:BM_SameQtClassTree BM_GetControllerTo272_Big5:BM_GetControllerTo272 \
            BM_ConvertForm:BM_OpenCCIconv_SameTexts; do
    f=${pair%%:*} l=${pair##*:}
    awk -v f="$f" -v l="$l" -v a="${ir[$f]:-0}" -v b="${ir[$l]:-0}" \
        'BEGIN { printf "%-32s %14d   %-28s %14d %6.2fx\n", f, a, l, b, (b > 0 ? a / b : 0) }'
done
