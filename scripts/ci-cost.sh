#!/usr/bin/env bash
# What CI costs on a machine with an empty compiler cache: builds the plain
# tree (what a cold `make test` builds), CI's header check in it and the
# sanitizer tree from empty folders with ccache off, as .ci/run's make
# targets build them, runs each test suite, and prints
#   - CPU seconds (user+sys) of each build, configure included: what decides
#     the time on a given number of cores, and barely moved by other load;
#   - wall time of each test run;
#   - the costliest compiles and links (CPU seconds, peak memory).
# Usage: scripts/ci-cost.sh [folder]   (default build-cost; emptied first)
# JOBS=n parallel jobs (default 2); CPUS=0,1 pins everything to those cores.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${1:-build-cost}
case "$out" in /*) ;; *) out=$src/$out ;; esac
jobs=${JOBS:-2}
pin=()
if [ -n "${CPUS:-}" ]; then
  pin=(taskset -c "$CPUS")
fi

rm -rf "$out"
mkdir -p "$out"
export CCACHE_DISABLE=1
launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=$src/scripts/tu-cost.sh -DCMAKE_CXX_LINKER_LAUNCHER=$src/scripts/tu-cost.sh"

# step <name> <command...>: runs it (pinned), log in $out/<name>.log,
# "user sys wall" in $out/<name>.time. A failing step ends the run.
step() {
  local name=$1
  shift
  echo "== $name"
  if ! /usr/bin/time -f "%U %S %e" -o "$out/$name.time" "${pin[@]}" "$@" >"$out/$name.log" 2>&1; then
    tail -40 "$out/$name.log"
    echo "ci-cost: $name failed (log: $out/$name.log)" >&2
    exit 1
  fi
}

# Which compiles and links cost most: the launcher's per-step lines.
heaviest() {
  local log=$1
  [ -s "$log" ] || return 0
  echo "   costliest steps (CPU s, peak MB):"
  awk '{ printf "%8.1f %6d  %s\n", $1 + $2, $3 / 1024, $4 }' "$log" | sort -rn | head -5
  echo "   largest peak memory (CPU s, peak MB):"
  awk '{ printf "%8.1f %6d  %s\n", $1 + $2, $3 / 1024, $4 }' "$log" | sort -k2,2 -rn | head -3
  awk '{ n++; c += $1 + $2 } END { printf "   %d compile and link steps, %.0f CPU s among them\n", n, c }' "$log"
}

export TESTERUI_TU_LOG=$out/plain-steps.log
step plain-build make --no-print-directory build BUILD="$out/plain" JOBS="$jobs" CMAKE_FLAGS="$launcher"
export TESTERUI_TU_LOG=$out/headers-steps.log
step header-check make --no-print-directory check-headers BUILD="$out/plain" JOBS="$jobs"
unset TESTERUI_TU_LOG
step plain-test make --no-print-directory test-run BUILD="$out/plain" JOBS="$jobs"
export TESTERUI_TU_LOG=$out/sanitize-steps.log
step sanitize-build make --no-print-directory build-sanitize BUILD="$out/plain" ASAN_BUILD="$out/sanitize" JOBS="$jobs" CMAKE_FLAGS="$launcher"
unset TESTERUI_TU_LOG
step sanitize-test make --no-print-directory test-sanitize-run ASAN_BUILD="$out/sanitize" JOBS="$jobs"

set +o pipefail   # head ends the sorts early
cpu() { awk '{ printf "%.0f", $1 + $2 }' "$out/$1.time"; }
wall() { awk '{ printf "%.0f", $3 }' "$out/$1.time"; }
echo
echo "ci-cost: JOBS=$jobs${CPUS:+ CPUS=$CPUS}, ccache off, $(nproc) cores seen"
echo "plain build:      $(cpu plain-build) CPU s ($(wall plain-build) s wall)"
heaviest "$out/plain-steps.log"
echo "header check:     $(cpu header-check) CPU s ($(wall header-check) s wall; CI only)"
awk '{ n++; c += $1 + $2 } END { if (n) printf "   %d compiles, %.0f CPU s among them\n", n, c }' "$out/headers-steps.log"
echo "sanitizer build:  $(cpu sanitize-build) CPU s ($(wall sanitize-build) s wall)"
heaviest "$out/sanitize-steps.log"
echo "CI's builds:      $(( $(cpu plain-build) + $(cpu header-check) + $(cpu sanitize-build) )) CPU s"
echo "plain tests:      $(wall plain-test) s wall ($(cpu plain-test) CPU s)"
echo "sanitizer tests:  $(wall sanitize-test) s wall ($(cpu sanitize-test) CPU s)"
echo "both test runs:   $(( $(wall plain-test) + $(wall sanitize-test) )) s wall"
# A cold `make test`: the plain build and the plain suite, one after the
# other. Its wall time is the README's figure only on a quiet machine
# pinned to the cores named (CPUS=0,1 JOBS=2).
cold=$(( $(wall plain-build) + $(wall plain-test) ))
echo "cold make test:   $(( cold / 60 )) min $(( cold % 60 )) s wall (plain build + plain tests; $(( $(cpu plain-build) + $(cpu plain-test) )) CPU s)"
