#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang 14, libFuzzer, ASan + UBSan) and runs each on its
# corpus for FUZZ_SECONDS (default 20). A crash, a sanitizer report, a leak or a time-out fails the
# run; the input that did it is left in build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
# ccache: the same sources in another checkout (CI clones afresh) hit the same cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
SECONDS_EACH="${FUZZ_SECONDS:-20}"
# Keep in step with kt_fuzz(...) in tests/fuzz/CMakeLists.txt.
TARGETS=(variantpack frame jobrecord ini helmsway condtext daterules dates codedmessage codepage xml strings langfile recipients)
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
out=build/fuzz/findings
rm -rf "$out"
failed=()
for t in "${TARGETS[@]}"; do
  mkdir -p "$out/$t" "build/fuzz/work/$t"
  echo "== fuzz_$t (${SECONDS_EACH} s)"
  # New inputs go to the work folder; the committed corpus is only read.
  if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
      build/fuzz/out/fuzz_$t -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="$out/$t/" \
      "build/fuzz/work/$t" "tests/fuzz/corpus/$t" > "$out/$t.log" 2>&1; then
    failed+=("$t")
    tail -40 "$out/$t.log"
  else
    grep -E "stat::number_of_executed_units|Done" "$out/$t.log" | tail -2 || true
  fi
done
echo "fuzzing: ${#TARGETS[@]} targets ran ${SECONDS_EACH} s each"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
fi
echo "fuzz: $(( ${#TARGETS[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
