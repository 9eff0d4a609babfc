#!/usr/bin/env bash
# Runs the tester on the demo installation with the module emulator on a
# pseudo-terminal. With a display: a 320x240 window. Without one: a private
# Xvfb screen exported by x11vnc and shown in a browser through noVNC, all
# bound to localhost; the address to open is printed. Ctrl-C, SIGTERM and
# SIGHUP end all of it.
#
# Usage: run-demo.sh [--check] [build folder]
#   --check  only says whether a session could start (the installation is
#            free, the ports are free) and starts nothing: `make run` asks
#            before it packs the installation again.
#
# Environment: VNC_PORT (default 5900 + display) and WEB_PORT (default 6080)
# choose the ports (make run WEB_PORT=6081 VNC_PORT=5999); TESTER_ARGS adds
# arguments to the tester (make run ARGS=language=eng). A port another
# program holds, or a session already running on the same installation,
# stops the start before anything is started or written.
set -u
check_only=0
if [ "${1:-}" = "--check" ]; then
  check_only=1
  shift
fi
src=$(cd "$(dirname "$0")/.." && pwd)
build_arg=${1:-build}

say() { echo "run-demo: $*" >&2; }

# Whether something already answers on a port of this machine.
port_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

headless=1
if [ -n "${DISPLAY:-}" ] && [ -z "${TESTERUI_HEADLESS:-}" ]; then
  headless=0
fi

# ---- Checks: nothing is started or written before they pass ---------------

# One session per installation: a second one would replace the first one's
# emulator link (ttyKVOM) and write into the files it runs on. The lock is
# held by this script and every program it starts, so it is free again only
# when the whole session has ended.
if [ -d "$build_arg" ]; then
  build=$(cd "$build_arg" && pwd)
  install="$build/demo-install"
  lock="$build/run-demo.lock"
  exec 9<>"$lock"
  if ! flock -n 9; then
    holder=$(cat "$lock" 2>/dev/null)
    say "a session is already running on $install${holder:+ (run-demo pid $holder)};"
    say "        end it first (Ctrl-C in its terminal)"
    exit 1
  fi
elif [ "$check_only" -eq 0 ]; then
  say "no build folder $build_arg (make run builds it)"
  exit 1
fi

if [ "$headless" -eq 1 ]; then
  for tool in Xvfb x11vnc websockify; do
    if ! command -v "$tool" >/dev/null; then
      say "$tool is missing; run ./scripts/install-deps.sh --run (make run-deps)"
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
  if [ "$vnc_port" = "$web_port" ]; then
    say "the VNC export and the browser page need two ports (both $web_port)"
    exit 1
  fi
  for pair in "VNC_PORT $vnc_port the VNC export" "WEB_PORT $web_port the browser page"; do
    read -r name port what <<<"$pair"
    if port_busy "$port"; then
      say "port $port ($what) is already in use by another program;"
      say "        stop it, or choose another port: make run $name=<free port>"
      exit 1
    fi
  done
fi
[ "$check_only" -eq 1 ] && exit 0

# ---- The session -------------------------------------------------------------

echo "$$" >"$lock"
work=$(mktemp -d)
pids=()
# Each program runs in a session of its own, so that ending it ends what it
# started too (websockify's connection workers hold the browser port).
# start <log, or - for this script's output> <command...>
start() {
  local log=$1
  shift
  if [ "$log" = - ]; then
    setsid "$@" &
  else
    setsid "$@" >"$log" 2>&1 &
  fi
  pids+=($!)
}

# The programs are asked to end (SIGTERM) in the reverse order of their
# start; one that has not ended after three seconds is killed, so the ports
# are free again within seconds whatever a program does with the request.
cleanup() {
  trap - EXIT INT TERM HUP
  trap '' INT TERM HUP
  local i p
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM -- "-${pids[$i]}" 2>/dev/null || kill -TERM "${pids[$i]}" 2>/dev/null || true
  done
  for _ in $(seq 30); do
    local alive=0
    for p in "${pids[@]}"; do
      kill -0 -- "-$p" 2>/dev/null && alive=1
    done
    [ "$alive" -eq 0 ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do
    kill -KILL -- "-$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$work"
  : >"$lock"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Sleeps without holding off the traps: a signal ends the wait at once.
pause() {
  sleep "$1" 9>&- &
  wait $!
}

# Waits for a program of the session to end, or for the end of whoever
# started this script (make killed outright would leave the session to the
# system otherwise). An ended program stays a zombie until waited for.
wait_for() {
  local state
  while read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" && [ "$state" != Z ]; do
    kill -0 "$PPID" 2>/dev/null || exit 129
    pause 0.5
  done
  wait "$1"
}

# main.ini names the module port ./ttyKVOM: the emulator's link in the installation.
start "$work/modulesim.log" "$build/sim/modulesim" --scenario "$src/demo/kvom/module.ini" --link "$install/ttyKVOM"
for _ in $(seq 50); do
  grep -q 'ready' "$work/modulesim.log" 2>/dev/null && break
  pause 0.1
done
echo "== module emulator on $install/ttyKVOM"

# Board commands of the function menu (fdisk, mount, cp, date, free...) are
# answered by the demo's stand-ins, which only note the call in board.log;
# the USB key of the TPMS import is the folder demo/usbkey/.
"$src/scripts/demo-usbkey.sh" "$install" "$src"
version=$(cd "$install" && "$build/testerui" -v)
# The tester runs in the installation: cd, then the tester in place of the shell.
# A wait of the GUI thread is logged ("GUI thread wait:"), whatever the build.
tester=(bash -c 'cd "$1" && shift && exec "$@"' run-demo "$install"
  env "PATH=$install/board-stubs:$PATH" TESTERUI_GUI_WAIT_CHECK=2 "$build/testerui" ${TESTER_ARGS:-})

if [ "$headless" -eq 0 ]; then
  echo "== testerui $version on $DISPLAY"
  echo "   Ctrl-C ends the tester and the emulator"
  start - "${tester[@]}"
  wait_for "${pids[-1]}"
  exit 0
fi

start "$work/xvfb.log" Xvfb ":$display" -screen 0 320x240x24 -nolisten tcp -auth /dev/null
xvfb_pid=${pids[-1]}
for _ in $(seq 50); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  pause 0.1
done
# A display taken in the meantime by another program ends this Xvfb; the
# tester must not go to the other program's screen.
if ! kill -0 "$xvfb_pid" 2>/dev/null; then
  say "Xvfb ended at its start (display :$display taken?):"
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

start "$work/x11vnc.log" x11vnc -display "$DISPLAY" -localhost -rfbport "$vnc_port" -forever -shared -nopw -quiet
vnc_pid=${pids[-1]}

novnc_dir=/usr/share/novnc
start "$work/websockify.log" websockify --web "$novnc_dir" "127.0.0.1:$web_port" "127.0.0.1:$vnc_port"
web_pid=${pids[-1]}

start "$work/testerui.log" "${tester[@]}"
tester_pid=${pids[-1]}

# A port taken in the meantime ends the export at once: say which.
for _ in $(seq 30); do
  port_busy "$web_port" && break
  pause 0.1
done
for entry in "x11vnc $vnc_pid $vnc_port" "websockify $web_pid $web_port"; do
  read -r tool pid port <<<"$entry"
  if ! kill -0 "$pid" 2>/dev/null; then
    say "$tool ended at its start (is its port $port taken?):"
    cat "$work/$tool.log" >&2
    exit 1
  fi
done

echo "== testerui $version on the private screen $DISPLAY (320x240)"
echo "   open  http://127.0.0.1:$web_port/vnc.html?autoconnect=1&resize=scale"
echo "   or a VNC viewer on 127.0.0.1:$vnc_port"
echo "   Ctrl-C ends the tester, the screen and the emulator"
wait_for "$tester_pid"
echo "== testerui ended; log:"
cat "$work/testerui.log"
