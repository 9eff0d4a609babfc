#!/usr/bin/env bash
# The random key walker (make explore): packs the demo installation once
# and hands it to testerui-explore, which plays the walks of seeds on fresh
# copies of it, each against the module emulator of the demo scenario, and
# shrinks the walk of every violation it finds (explore/explorer.h says
# what it looks at). Walks, their logs and the shrunk walks go to
# <build>/explore-walks/.
#
#   run-explore.sh [<build>] [testerui-explore options...]
#
# e.g. run-explore.sh build --seconds 600 --seed 7, run-explore.sh build
# --seeds 3,5 --language eng, run-explore.sh build --walk walk.txt.
set -eu
build=$(cd "${1:-build}" && pwd)
shift || true
src=$(cd "$(dirname "$0")/.." && pwd)
# EXPLORE_WORK: another folder for the walks (the CTest run keeps its own).
work="${EXPLORE_WORK:-$build/explore-walks}"
mkdir -p "$work"
log="$work/pack.log"
template="$work/template"
install="$work/install"
rm -rf "$template" "$install"
# The build's programs start through its launcher (the emulator of a cross build).
run="$build/run-program"
if ! QT_QPA_PLATFORM=offscreen "$run" "$build/demo/demopack" build "$src/demo" "$install" >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "== the demo installation was not packed ($log)" >&2
  exit 2
fi
# The USB key's settings name the installation's own folder, and its key
# folder lies inside it: each walk's copy lies where this one was packed,
# and a walk that copies reports to the key writes into its own copy, never
# into the checkout.
"$src/scripts/demo-usbkey.sh" "$install" "$src" "$install/usbkey"
# The report history offers the replay of a saved road test only with the
# PC relay on: the walks' installation has it on, so that they reach it.
relay="$work/relay"
rm -rf "$relay"
mkdir -p "$relay"
if ! "$src/scripts/relay-descriptions.sh" "$build" "$install/default_configuration" "$relay" >>"$log" 2>&1; then
  tail -n 5 "$log" >&2
  echo "== the descriptions with the relay on were not written ($log)" >&2
  exit 2
fi
cp "$relay/mainform_configuration.xml" "$install/default_configuration/mainform_configuration.xml"
rm -rf "$relay"
# Every walk that enters a diagnosis meets its terms page, as the tour does.
rm -f "$install/plugins/diagnosi/agreement.ini"
mv "$install" "$template"
# The walks play where the keyboard behaves as on the board: on the xcb
# platform of a private Xvfb screen when Xvfb is installed (the window
# system `make run` shows the tester on), else offscreen; on both the
# walker activates the windows as the board's framebuffer platform does
# (explore/boardactivation.h). EXPLORE_PLATFORM=offscreen chooses offscreen
# (the CTest runs: the same on every machine).
platform=(--platform offscreen)
xvfb_pid=
# A build for another processor (its launcher runs an emulator) plays
# offscreen: its root need not hold the xcb platform.
native=0
grep -qx 'exec "\$@"' "$run" 2>/dev/null && native=1
if [ "${EXPLORE_PLATFORM:-xcb}" = xcb ] && [ "$native" = 1 ] && command -v Xvfb >/dev/null 2>&1; then
  display=${EXPLORE_DISPLAY:-120}
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  : >"$work/xvfb.display"
  Xvfb ":$display" -displayfd 3 -screen 0 640x480x24 -nolisten tcp -auth /dev/null \
    >"$work/xvfb.log" 2>&1 3>"$work/xvfb.display" &
  xvfb_pid=$!
  served=
  for _ in $(seq 100); do
    read -r served <"$work/xvfb.display" 2>/dev/null && [ -n "$served" ] && break
    served=
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$served" ]; then
    platform=(--platform xcb --display ":$served")
  else
    echo "== Xvfb did not start ($work/xvfb.log): the walks play offscreen" >&2
    kill "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  fi
fi
echo "== explore: the walks play on ${platform[*]:1}"
if [ -z "$xvfb_pid" ]; then
  exec "$run" "$build/testerui-explore" --template "$template" --install "$install" --sim "$build/sim/modulesim" \
    --scenario "$src/demo/kvom/module.ini" --src "$src" --out "$work" "${platform[@]}" "$@"
fi
trap 'kill "$xvfb_pid" 2>/dev/null' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
status=0
"$run" "$build/testerui-explore" --template "$template" --install "$install" --sim "$build/sim/modulesim" \
  --scenario "$src/demo/kvom/module.ini" --src "$src" --out "$work" "${platform[@]}" "$@" || status=$?
exit "$status"
