#!/usr/bin/env bash
# Runs what the tester has so far on the demo installation: the module
# emulator with the demo scenario, a system loaded into it by the tester's
# own module thread and its control unit polled, then the tester program.
set -eu
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
install="$build/demo-install"

work=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$build/sim/modulesim" --scenario "$src/demo/kvom/module.ini" --link "$work/ttyKVOM" >"$work/modulesim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
  grep -q 'ready' "$work/modulesim.log" 2>/dev/null && break
  sleep 0.1
done

echo "== loading demo system 101 into the module emulator"
(cd "$install" && timeout 90 "$build/sim/kvomload" --port "$work/ttyKVOM" --system 101 --variant A --mux 000F00100000) || true

echo "== testerui"
"$build/testerui" -v
"$build/testerui"
