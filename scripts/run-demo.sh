#!/usr/bin/env bash
# Runs the tester on the demo installation with the module emulator on a
# pseudo-terminal. With a display: a 320x240 window. Without one: a private
# Xvfb screen exported by x11vnc and shown in a browser through noVNC, all
# bound to localhost; the address to open is printed. Ctrl-C ends all of it.
#
# Environment: VNC_PORT (default 5900 + display) and WEB_PORT (default 6080)
# choose the ports (make run WEB_PORT=6081 VNC_PORT=5999); TESTER_ARGS adds
# arguments to the tester (make run ARGS=language=eng). A port another
# program holds stops the start with a message naming it.
set -u
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
install="$build/demo-install"

# Whether something already answers on a port of this machine.
port_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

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
vnc_port=${VNC_PORT:-$((5900 + display))}
web_port=${WEB_PORT:-6080}
for pair in "VNC_PORT $vnc_port the VNC export" "WEB_PORT $web_port the browser page"; do
  read -r name port what <<<"$pair"
  if port_busy "$port"; then
    echo "run-demo: port $port ($what) is already in use by another program;" >&2
    echo "          stop it, or choose another port: make run $name=<free port>" >&2
    exit 1
  fi
done
Xvfb ":$display" -screen 0 320x240x24 -nolisten tcp -auth /dev/null >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.1
done
export DISPLAY=":$display"

x11vnc -display "$DISPLAY" -localhost -rfbport "$vnc_port" -forever -shared -nopw -quiet \
  >"$work/x11vnc.log" 2>&1 &
vnc_pid=$!
pids+=($vnc_pid)

novnc_dir=/usr/share/novnc
websockify --web "$novnc_dir" "127.0.0.1:$web_port" "127.0.0.1:$vnc_port" >"$work/websockify.log" 2>&1 &
web_pid=$!
pids+=($web_pid)

(cd "$install" && exec "${tester[@]}") >"$work/testerui.log" 2>&1 &
tester_pid=$!
pids+=($tester_pid)

# A port taken in the meantime ends the export at once: say which.
for _ in $(seq 30); do
  port_busy "$web_port" && break
  sleep 0.1
done
for entry in "x11vnc $vnc_pid $vnc_port" "websockify $web_pid $web_port"; do
  read -r tool pid port <<<"$entry"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "run-demo: $tool ended at its start (is its port $port taken?):" >&2
    cat "$work/$tool.log" >&2
    exit 1
  fi
done

echo "== testerui $(cd "$install" && "$build/testerui" -v) on the private screen $DISPLAY (320x240)"
echo "   open  http://127.0.0.1:$web_port/vnc.html?autoconnect=1&resize=scale"
echo "   or a VNC viewer on 127.0.0.1:$vnc_port"
echo "   Ctrl-C ends the tester, the screen and the emulator"
wait "$tester_pid"
echo "== testerui ended; log:"
cat "$work/testerui.log"
