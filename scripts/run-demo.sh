#!/usr/bin/env bash
# Runs the tester on the demo installation with the module emulator on a
# pseudo-terminal. With a display: a 320x240 window. Without one: a private
# Xvfb screen exported by x11vnc and shown in a browser through noVNC, all
# bound to localhost; the address to open is printed. Ctrl-C ends all of it.
#
# Environment: VNC_PORT (default 5900 + display) and WEB_PORT (default 6080)
# choose the ports; TESTER_ARGS adds arguments to the tester.
set -u
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
install="$build/demo-install"

work=$(mktemp -d)
pids=()
cleanup() {
  trap - EXIT INT TERM
  for ((i=${#pids[@]}-1; i>=0; i--)); do
    kill "${pids[$i]}" 2>/dev/null || true
  done
  for p in "${pids[@]}"; do
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# main.ini names the module port ./ttyKVOM: the emulator's link in the installation.
"$build/sim/modulesim" --scenario "$src/demo/kvom/module.ini" --link "$install/ttyKVOM" >"$work/modulesim.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  grep -q 'ready' "$work/modulesim.log" 2>/dev/null && break
  sleep 0.1
done
echo "== module emulator on $install/ttyKVOM"

# Board commands of the function menu (fdisk, mount, cp, date, free...) are
# answered by the demo's stand-ins, which only note the call in board.log;
# the USB key of the TPMS import is the folder demo/usbkey/.
"$src/scripts/demo-usbkey.sh" "$install" "$src"
tester=(env "PATH=$install/board-stubs:$PATH" "$build/testerui" ${TESTER_ARGS:-})

if [ -n "${DISPLAY:-}" ] && [ -z "${TESTERUI_HEADLESS:-}" ]; then
  echo "== testerui $(cd "$install" && "$build/testerui" -v) on $DISPLAY"
  (cd "$install" && exec "${tester[@]}") &
  pids+=($!)
  wait "${pids[-1]}"
  exit 0
fi

for tool in Xvfb x11vnc websockify; do
  if ! command -v "$tool" >/dev/null; then
    echo "run-demo: $tool is missing; run ./scripts/install-deps.sh --run" >&2
    exit 1
  fi
done

# A free display number.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 320x240x24 -nolisten tcp -auth /dev/null >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
export DISPLAY=":$display"

vnc_port=${VNC_PORT:-$((5900 + display))}
x11vnc -display "$DISPLAY" -localhost -rfbport "$vnc_port" -forever -shared -nopw -quiet \
  >"$work/x11vnc.log" 2>&1 &
pids+=($!)

web_port=${WEB_PORT:-6080}
novnc_dir=/usr/share/novnc
websockify --web "$novnc_dir" "127.0.0.1:$web_port" "127.0.0.1:$vnc_port" >"$work/websockify.log" 2>&1 &
pids+=($!)

(cd "$install" && exec "${tester[@]}") >"$work/testerui.log" 2>&1 &
tester_pid=$!
pids+=($tester_pid)

echo "== testerui $(cd "$install" && "$build/testerui" -v) on the private screen $DISPLAY (320x240)"
echo "   open  http://127.0.0.1:$web_port/vnc.html?autoconnect=1&resize=scale"
echo "   or a VNC viewer on 127.0.0.1:$vnc_port"
echo "   Ctrl-C ends the tester, the screen and the emulator"
wait "$tester_pid"
echo "== testerui ended; log:"
cat "$work/testerui.log"
