#!/usr/bin/env bash
# `make bench` configures and builds a folder of its own: the plain tree's
# cache never gets TESTERUI_BENCH=ON, so a later `make test` or `make run`
# builds no bench program. Read from make's dry run (nothing is built).
# Usage: tst_benchtree.sh <source folder>
set -u
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

plan=$(make -n -C "$src" --no-print-directory bench BUILD="$tmp/plain" BENCH_BUILD="$tmp/bench" 2>&1)
bench_lines=$(grep -- 'TESTERUI_BENCH=ON' <<<"$plan")
[ -n "$bench_lines" ] || fail "make bench configures no tree with the benches: $plan"
if grep -q -- "$tmp/plain" <<<"$bench_lines"; then
  fail "make bench configures the plain tree with the benches: $bench_lines"
fi
grep -q -- "$tmp/bench" <<<"$bench_lines" || fail "make bench does not configure its own folder: $bench_lines"
if grep -E -- "cmake --build $tmp/plain( |$)" <<<"$plan"; then
  fail "make bench builds in the plain tree"
fi

# A plain tree an older `make bench` left with the benches on has them
# turned off at its next configure.
mkdir -p "$tmp/old"
echo 'TESTERUI_BENCH:BOOL=ON' >"$tmp/old/CMakeCache.txt"
plan=$(make -n -C "$src" --no-print-directory configure BUILD="$tmp/old" 2>&1)
grep -q -- "TESTERUI_BENCH:BOOL=ON' $tmp/old/CMakeCache.txt" <<<"$plan" && grep -q -- "-B $tmp/old -DTESTERUI_BENCH=OFF" <<<"$plan" ||
  fail "make configure leaves the benches on in a tree that has them: $plan"

[ "$failures" -eq 0 ] && echo "PASS" && exit 0
exit 1
