#!/usr/bin/env bash
# Runs the tester on the demo installation with the module emulator on a
# pseudo-terminal. With a display: a 320x240 window. Without one: a private
# Xvfb screen exported by x11vnc and shown in a browser through noVNC, all
# bound to localhost; the address to open is printed. Ctrl-C, SIGTERM and
# SIGHUP end all of it.
#
# Usage: run-demo.sh [--check] [build folder] [-- build command...]
#   --check  only says whether a session could start (the installation is
#            free, the ports are free) and starts nothing.
#   -- build command...  run once the installation is this session's (its
#            lock taken, the ports found free) and before the session starts:
#            `make run` builds and packs the installation so, and a second
#            start refused writes nothing into the installation of the
#            session that runs.
#
# Environment: VNC_PORT (default 5900 + display) and WEB_PORT (default 6080)
# choose the ports (make run WEB_PORT=6081 VNC_PORT=5999); TESTER_ARGS adds
# arguments to the tester (make run ARGS=language=eng). RELAY=1 starts the
# tester with the PC relay on, which the report history's road-test row (the
# replay of a saved road test) needs: on a copy of the installation's
# descriptions made for the session, the installation's own staying as they
# are (make run RELAY=1). A port another
# program holds, or a session already running on the same installation,
# stops the start before anything is started or written.
#
# Killed outright (kill -9), the script leaves its programs to a watchdog
# that ends them and frees the installation. A start that finds the
# installation held by programs whose session is gone names them.
set -u

# On a terminal the script runs as a job of its own, in the terminal's
# foreground: Ctrl-C then reaches this session and no longer the make that
# started it, which ends when the session has ended, with its status (0 for
# a session ended on request). A make that gets Ctrl-C itself ends by the
# signal whatever its recipe answers. Started in the background, or without
# a terminal, the script runs as it was started.
foreground_job() {
  local stat
  stat=$(cat "/proc/$$/stat" 2>/dev/null) || return 1
  read -r _ _ pgrp _ _ tpgid _ <<<"${stat##*) }"
  [ -t 0 ] && [ "$pgrp" = "$tpgid" ]
}
# The terminal the script runs on (0 without one). When that terminal is
# closed, its hangup reaches only the terminal's first process: a shell
# passes it on to its jobs, but a make started as that first process
# (xterm -e make run, ssh -t host make run) waits for its recipe instead,
# and this script would never hear of it. A process whose terminal hung up
# has none any more, which the script asks at each of its waits.
terminal_of() {
  local stat tty
  stat=$(cat "/proc/$$/stat" 2>/dev/null) || return 1
  read -r _ _ _ _ tty _ <<<"${stat##*) }"
  echo "${tty:-0}"
}
start_terminal=$(terminal_of)
# Whether whoever started this script is gone: ended (make killed outright
# would leave the session to the system otherwise), or its terminal closed.
starter_gone() {
  kill -0 "$PPID" 2>/dev/null || return 0
  [ "${start_terminal:-0}" != 0 ] && [ "$(terminal_of)" = 0 ]
}
if [ -z "${RUN_DEMO_JOB:-}" ] && foreground_job; then
  export RUN_DEMO_JOB=1
  set -m
  bash "$0" "$@"
  exit
fi

check_only=0
if [ "${1:-}" = "--check" ]; then
  check_only=1
  shift
fi
src=$(cd "$(dirname "$0")/.." && pwd)
build_arg=build
if [ $# -gt 0 ] && [ "$1" != -- ]; then
  build_arg=$1
  shift
fi
build_command=()
if [ "${1:-}" = -- ]; then
  shift
  build_command=("$@")
fi

say() { echo "run-demo: $*" >&2; }

case ${RELAY:-} in
  "" | 0) relay=0 ;;
  1) relay=1 ;;
  *)
    say "RELAY is 1 (the PC relay on) or 0 (off), not '$RELAY'"
    exit 1
    ;;
esac

# Whether something already answers on a port of this machine.
port_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

headless=1
if [ -n "${DISPLAY:-}" ] && [ -z "${TESTERUI_HEADLESS:-}" ]; then
  headless=0
fi

# ---- Signals while a program starts ------------------------------------------

# Between the start of a program in the background and the note of its pid,
# a signal acted on at once would end this script with the program running
# and known to no one: neither the end of the session nor the watchdog would
# end it. So while a program starts, INT, TERM and HUP are only noted; once
# its pid is noted they are taken again, and one that came is raised anew,
# to be acted on as it would have been.
# on_signals <action on INT> <on TERM> <on HUP>: what the signals do now.
on_signals() {
  on_int=$1 on_term=$2 on_hup=$3
  trap "$on_int" INT
  trap "$on_term" TERM
  trap "$on_hup" HUP
}
# hold_signals <program> and release_signals <program> go around the start
# of a program. RUN_DEMO_TEST_SIGNAL="<program> <moment> <signal>" sends this
# script the signal at that moment of that program's start, for the test of
# the script: before (the start), started (its pid known, not noted yet),
# noted (its pid noted, the signals still held).
held_signal=
hold_signals() {
  held_signal=
  trap 'held_signal=${held_signal:-INT}' INT
  trap 'held_signal=${held_signal:-TERM}' TERM
  trap 'held_signal=${held_signal:-HUP}' HUP
  test_signal "$1" before
}
release_signals() {
  test_signal "$1" noted
  on_signals "$on_int" "$on_term" "$on_hup"
  if [ -n "$held_signal" ]; then
    kill -s "$held_signal" $$
  fi
}
test_signal() {
  local signal=${RUN_DEMO_TEST_SIGNAL:-}
  signal=${signal##* }
  if [ "${RUN_DEMO_TEST_SIGNAL:-}" = "$1 $2 $signal" ]; then
    kill -s "$signal" $$
  fi
}

# ---- Checks: nothing is started or written before they pass ---------------

# The processes that have the lock file open, this script aside, each with
# its command; a child of another holder (a program's worker, its sleep, a
# subshell of this script) goes with its parent and is not named.
lock_holders() {
  local target line pid stat rest ppid
  target=$(readlink -f "$lock")
  local -A holds=()
  while IFS= read -r line; do
    [ "${line#* }" = "$target" ] || continue
    pid=${line#/proc/}
    pid=${pid%%/*}
    holds[$pid]=1
  done < <(find /proc/[0-9]*/fd -maxdepth 1 -type l -printf '%p %l\n' 2>/dev/null)
  for pid in "${!holds[@]}"; do
    [ "$pid" = "$$" ] && continue
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    rest=${stat##*) }
    read -r _ ppid _ <<<"$rest"
    [ -n "$ppid" ] && [ -n "${holds[$ppid]:-}" ] && continue
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c 1-72)"
  done | sort -n
}

# One session per installation: a second one would replace the first one's
# emulator link (ttyKVOM) and write into the files it runs on. The lock is
# held by this script (from before the build on) and every program it
# starts, so it is free again only when the whole session has ended.
# A first start makes the build folder, to hold the lock from the start.
if [ ! -d "$build_arg" ] && [ "$check_only" -eq 0 ] && [ ${#build_command[@]} -gt 0 ]; then
  mkdir -p "$build_arg"
fi
if [ -d "$build_arg" ]; then
  build=$(cd "$build_arg" && pwd)
  install="$build/demo-install"
  lock="$build/run-demo.lock"
  exec 9<>"$lock"
  if ! flock -n 9; then
    # A start that took the lock a moment ago writes its pid just after.
    for _ in $(seq 10); do
      session=$(head -n 1 "$lock" 2>/dev/null)
      holders=$(lock_holders)
      if [ -n "$session" ] && grep -q "^$session " <<<"$holders"; then
        say "a session is already running on $install (run-demo pid $session);"
        say "        end it first: Ctrl-C in its terminal, or kill $session"
        exit 1
      fi
      sleep 0.1
    done
    # The session's script is gone: its watchdog may be ending its
    # programs, which takes a few seconds at most.
    if ! flock -w 5 9; then
      holders=$(lock_holders)
      say "the session that ran on $install${session:+ (run-demo pid $session)} is gone,"
      if [ -n "$holders" ]; then
        say "        but programs it started still hold it:"
        while read -r pid command; do
          say "          pid $pid ($command)"
        done <<<"$holders"
        pids_held=$(cut -d ' ' -f 1 <<<"$holders" | tr '\n' ' ')
        say "        end them with: kill ${pids_held% } (kill -9 ${pids_held% } if they stay)"
      else
        say "        but processes this user cannot see hold $lock; end them as their owner"
      fi
      exit 1
    fi
  fi
  # The installation is this start's from here on: a start beside it names
  # this script. A start that stops before its session frees it.
  if [ "$check_only" -eq 0 ]; then
    echo "$$" >"$lock"
    trap ': >"$lock"' EXIT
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
  # A display number that looks free; the X server has the last word.
  free_display() {
    local d=$1
    while [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ]; do
      d=$((d + 1))
    done
    echo "$d"
  }
  display=$(free_display 99)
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

# ---- The build, under the lock -------------------------------------------------

if [ ${#build_command[@]} -gt 0 ]; then
  # It does not hold the lock itself: a build left running by a script
  # killed outright does not keep the installation taken. Started in the
  # background (so that a signal ends the wait at once), it is ended by
  # this script on Ctrl-C, SIGTERM or SIGHUP: a background job of a script
  # ignores SIGINT.
  build_pid=
  # The request to end is repeated until the build has ended: one that
  # comes as the build starts can be lost (this shell's child takes it in
  # the moment before it becomes the build).
  end_build() {
    local state
    if [ -n "$build_pid" ]; then
      while kill -TERM "$build_pid" 2>/dev/null &&
        read -r _ _ state _ 2>/dev/null <"/proc/$build_pid/stat" && [ "$state" != Z ]; do
        sleep 0.5 9>&-
      done
      wait "$build_pid" 2>/dev/null
    fi
    : >"$lock"
    exit "$1"
  }
  on_signals 'end_build 130' 'end_build 143' 'end_build 129'
  hold_signals build
  "${build_command[@]}" 9>&- &
  test_signal build started
  build_pid=$!
  release_signals build
  # The end of whoever started this script (make killed, its terminal
  # closed) ends the build too.
  while read -r _ _ state _ 2>/dev/null <"/proc/$build_pid/stat" && [ "$state" != Z ]; do
    starter_gone && end_build 129
    sleep 0.5 9>&- &
    wait $!
  done
  wait "$build_pid"
  status=$?
  if [ "$status" -ne 0 ]; then
    : >"$lock"
    exit "$status"
  fi
  # The build may have made the installation only now.
  install="$build/demo-install"
fi

# ---- The session -------------------------------------------------------------

pids=()
work=
# A program is signalled in its session (it and what it started): the
# session is its own from its start on (setsid), but one caught in the
# moment before, still in this script's process group, is signalled by its
# pid. A pid that names neither is of a program gone, perhaps taken by an
# unrelated process since (pids come round again soon on a busy machine),
# and is left alone.
# signal_program <signal> <pid> <this script's process group>
signal_program() {
  local stat state pgrp
  kill -s "$1" -- "-$2" 2>/dev/null && return 0
  stat=$(cat "/proc/$2/stat" 2>/dev/null) || return 1
  read -r state _ pgrp _ <<<"${stat##*) }"
  [ "$pgrp" = "$3" ] && [ "$state" != Z ] && kill -s "$1" "$2" 2>/dev/null
}
# Whether one of the programs, or what it started, still runs. A process
# that has ended but is not reaped yet (a zombie: its parent, this script
# or the system, has not waited for it) does not count.
# programs_running <this script's process group> <pid...>
programs_running() {
  local own=$1
  shift
  cat /proc/[0-9]*/stat 2>/dev/null | awk -v own="$own" -v list="$*" '
    BEGIN { n = split(list, p, " "); for (i = 1; i <= n; i++) program[p[i]] = 1 }
    { pid = $1; sub(/^.*\) /, "") }
    $1 != "Z" && ($3 in program || ($3 == own && pid in program)) { found = 1 }
    END { exit !found }'
}
# The programs are asked to end (SIGTERM) in the reverse order of their
# start and asked again while they run: a request that came as a program
# started can be lost (the shell's child takes it in the moment before it
# becomes the program). One that has not ended after three seconds is
# killed, so the ports are free again within seconds whatever a program
# does with the request.
# end_programs <this script's process group> <pid...>
end_programs() {
  local own=$1 i p
  shift
  for ((i = $#; i >= 1; i--)); do signal_program TERM "${!i}" "$own"; done
  for i in $(seq 30); do
    programs_running "$own" "$@" || break
    if [ $((i % 5)) -eq 0 ]; then
      for p in "$@"; do signal_program TERM "$p" "$own"; done
    fi
    sleep 0.1
  done
  for p in "$@"; do signal_program KILL "$p" "$own"; done
  return 0
}
stat=$(cat "/proc/$$/stat")
read -r _ _ own_pgrp _ <<<"${stat##*) }"
# A program caught between its start and its own session (setsid) is ended
# by its pid.
cleanup() {
  trap - EXIT
  trap '' INT TERM HUP
  local p
  end_programs "$own_pgrp" "${pids[@]}"
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  # The session ended as it should: the watchdog leaves, and the lock is
  # free once this script is gone.
  if [ -n "${watchdog_pid:-}" ]; then
    (echo end >&8) 2>/dev/null
    exec 8>&-
    wait "$watchdog_pid" 2>/dev/null
  fi
  [ -n "$work" ] && rm -rf "$work"
  : >"$lock"
}
trap cleanup EXIT
# Ctrl-C, and SIGTERM for a session started in the background (kill
# <pid>): a session ended on request ends with 0, and make says nothing.
on_signals 'exit 0' 'exit 0' 'exit 129'

work=$(mktemp -d)
# Qt's programs want a private runtime folder and warn on each start
# without one ("XDG_RUNTIME_DIR not set"): a login gives one, a container
# or a shell through su often none. The session's lives as long as it.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
fi

# The watchdog: it learns the pid of every program started, on a pipe that
# only this script and the programs it is starting write to, and ends them
# all when the pipe closes before this script said "end", which is when this
# script is gone whatever ended it and no program is still on its way. It
# has a session of its own (Ctrl-C and a kill of this script's process
# group do not reach it) and holds the lock until it is done.
watchdog='trap "" INT HUP TERM
programs=()
while read -r line; do
  [ "$line" = end ] && exit 0
  programs+=("$line")
done
end_programs "$3" "${programs[@]}"
rm -rf "$2"
: >"$1"'
exec 8> >(exec setsid bash -c "$(declare -f signal_program programs_running end_programs)
$watchdog" run-demo-watchdog "$lock" "$work" "$own_pgrp" >/dev/null 2>&1)
watchdog_pid=$!

# Each program runs in a session of its own, so that ending it ends what it
# started too (websockify's connection workers hold the browser port). It
# tells the watchdog its pid itself before it becomes the program, and only
# then lets go of the watchdog's pipe: the watchdog, which acts when the
# pipe closes, knows every program started, even of a script killed
# outright a moment after a start. No program holds the pipe.
# start <program> <log, or - for this script's output> <command...>
# (redirections of the call go to the program too).
start() {
  local program=$1 log=$2
  shift 2
  hold_signals "$program"
  if [ "$log" = - ]; then
    { echo "$BASHPID" 2>/dev/null >&8; exec setsid "$@" 8>&-; } &
  else
    { echo "$BASHPID" 2>/dev/null >&8; exec setsid "$@" >"$log" 2>&1 8>&-; } &
  fi
  test_signal "$program" started
  pids+=("$!")
  release_signals "$program"
}

# Sleeps without holding off the traps: a signal ends the wait at once.
pause() {
  sleep "$1" 8>&- 9>&- &
  wait $!
}

# Waits for a program of the session to end, or for whoever started this
# script to be gone. An ended program stays a zombie until waited for.
wait_for() {
  local state
  while read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" && [ "$state" != Z ]; do
    starter_gone && exit 129
    pause 0.5
  done
  wait "$1"
}

# The descriptions with the PC relay on live as long as the session: the
# tester reads a form's description each time it builds the form.
guiconfig=()
if [ "$relay" -eq 1 ]; then
  mkdir "$work/relay"
  if ! "$src/scripts/relay-descriptions.sh" "$build" "$install/default_configuration" "$work/relay"; then
    say "no descriptions with the PC relay on could be made from $install/default_configuration"
    exit 1
  fi
  guiconfig=("-guiconfig=$work/relay")
  echo "== PC relay on: the report history offers its road tests (descriptions in $work/relay)"
fi

# main.ini names the module port ./ttyKVOM: the emulator's link in the installation.
start modulesim "$work/modulesim.log" "$build/sim/modulesim" --scenario "$src/demo/kvom/module.ini" --link "$install/ttyKVOM"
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
  env "PATH=$install/board-stubs:$PATH" TESTERUI_GUI_WAIT_CHECK=2 "$build/testerui" "${guiconfig[@]}" ${TESTER_ARGS:-})

if [ "$headless" -eq 0 ]; then
  echo "== testerui $version on $DISPLAY"
  echo "   Ctrl-C ends the tester and the emulator"
  start testerui - "${tester[@]}"
  wait_for "${pids[-1]}"
  exit 0
fi

# Xvfb writes its display number to fd 3 once it serves that display
# (-displayfd). A display another X server took in the meantime ends this
# Xvfb instead, and the next free one is tried: the tester goes to no screen
# but the one this script started.
served=
for _ in 1 2 3 4 5; do
  : >"$work/xvfb.display"
  start Xvfb "$work/xvfb.log" Xvfb ":$display" -displayfd 3 -screen 0 320x240x24 -nolisten tcp -auth /dev/null \
    3>"$work/xvfb.display"
  xvfb_pid=${pids[-1]}
  for _ in $(seq 300); do
    read -r served <"$work/xvfb.display" && [ -n "$served" ] && break
    served=
    kill -0 "$xvfb_pid" 2>/dev/null || break
    pause 0.1
  done
  [ -n "$served" ] && break
  if kill -0 "$xvfb_pid" 2>/dev/null || ! grep -q 'already' "$work/xvfb.log"; then
    say "Xvfb did not start on display :$display:"
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  say "display :$display was taken by another X server as this one started; trying another"
  display=$(free_display $((display + 1)))
done
if [ -z "$served" ]; then
  say "Xvfb found no free display"
  exit 1
fi
display=$served
export DISPLAY=":$display"

start x11vnc "$work/x11vnc.log" x11vnc -display "$DISPLAY" -localhost -rfbport "$vnc_port" -forever -shared -nopw -quiet
vnc_pid=${pids[-1]}

novnc_dir=/usr/share/novnc
start websockify "$work/websockify.log" websockify --web "$novnc_dir" "127.0.0.1:$web_port" "127.0.0.1:$vnc_port"
web_pid=${pids[-1]}

start testerui "$work/testerui.log" "${tester[@]}"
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
