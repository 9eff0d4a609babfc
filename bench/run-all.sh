#!/usr/bin/env bash
# Runs every bench program of a build folder to its end, one after the
# other, each one's output also kept in <build>/bench/logs/<program>.log.
# A program fails when one of its benchmarks could not measure, or when a
# goal of it is "not measured" (its figure missing: a benchmark renamed, or
# left out by --benchmark_filter); the others still run, and the run fails at
# the end, naming the programs and those goals. A goal not met is a figure,
# not a failure: each is printed "NOT met", and they are listed again at the
# end.
# Usage: bench/run-all.sh <build folder> [benchmark arguments...]
# (arguments such as --benchmark_filter=BM_Bulletin go to every program)
set -u -o pipefail

build=${1:-build}
shift $(($# > 0 ? 1 : 0))
logs=$build/bench/logs
mkdir -p "$logs"
# The benches that paint run headless, as the tests do.
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# BENCHES="bench_a bench_b" runs only those.
rm -f "$logs"/*.log
ran=0
failed=()
for program in "$build"/bench/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  name=$(basename "$program")
  if [ -n "${BENCHES:-}" ] && [[ " $BENCHES " != *" $name "* ]]; then
    continue
  fi
  ran=$((ran + 1))
  # The console reporter ends its table without a line feed.
  printf '\n== %s\n' "$name"
  if ! "$program" "$@" 2>&1 | tee "$logs/$name.log"; then
    failed+=("$name")
  fi
done

echo
echo "bench: $ran programs run, output in $logs/"
missed=$(cd "$logs" && grep -H "NOT met" ./*.log | sed -e 's|^\./||' -e 's/\x1b\[[0-9;]*m//g')
if [ -n "$missed" ]; then
  echo "goals not met:"
  echo "$missed" | sed 's/^/  /'
fi
unmeasured=$(cd "$logs" && grep -H ": not measured" ./*.log | sed -e 's|^\./||' -e 's/\x1b\[[0-9;]*m//g')
if [ -n "$unmeasured" ]; then
  echo "goals not measured:"
  echo "$unmeasured" | sed 's/^/  /'
fi
if [ ${#failed[@]} -gt 0 ]; then
  # A program fails for a benchmark that could not measure or a goal not
  # measured (above), or when it could not run at all.
  echo "failed: ${failed[*]}"
  exit 1
fi
echo "every program measured"
