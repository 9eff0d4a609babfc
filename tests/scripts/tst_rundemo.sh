#!/usr/bin/env bash
# scripts/run-demo.sh (make run) against stand-ins for the emulator, the
# tester, Xvfb, x11vnc and websockify: a second start on a running session
# starts nothing and leaves its emulator link alone; a port in use stops the
# start before anything runs; SIGTERM and SIGHUP end every program started,
# and so does the script's end by SIGKILL, also at any moment of a program's
# start (the script sends itself the signal at the moment named); a start
# on an installation still
# held by the programs of a session gone names them; the tester goes to the
# screen of the Xvfb the script started, also when another X server took
# its display first; RELAY=1 hands the tester a copy of the descriptions
# with the PC relay on, the installation's own left as they are, and a
# RELAY the script does not know, or a copy that cannot be made, stops the
# start.
# Two starts at once make one session: the other is refused before its
# build, which would pack the running session's installation again. A
# session ended by SIGTERM (the refusal names the kill), or on a terminal
# by Ctrl-C (which reaches the session, not make), answers 0. Started
# without a runtime folder, the session gives its programs one.
# Usage: tst_rundemo.sh <run-demo.sh>
set -u
script=$1
tmp=$(mktemp -d)
failures=0
sessions=()
finish() {
  for p in "${sessions[@]}"; do kill -KILL "$p" 2>/dev/null; done
  # Stand-ins a failed case left behind are found by their log, not by name.
  # (All of them, from every case: a case truncates the log of its own.)
  if [ -f "$tmp/all-started" ]; then
    awk '$1 == "start" {print $3}' "$tmp/all-started" | while read -r p; do kill -KILL "$p" 2>/dev/null; done
  fi
  rm -rf "$tmp"
}
trap finish EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# ---- The stand-ins: each notes its start (with its DISPLAY and its -----------
# ---- arguments) and its end in $STUB_LOG ---------------------------------------
mkdir -p "$tmp/bin" "$tmp/build/sim" "$tmp/build/demo-install"
export STUB_LOG=$tmp/started STUB_ALL=$tmp/all-started
# (The end is noted for the reader of a failure: whether a stand-in still
# runs is asked of the system, since a SIGTERM that comes before the trap
# ends one without a word.)
stub() { # stub <path> <name> [extra shell lines run at the start]
  cat >"$1" <<STUB
#!/usr/bin/env bash
[ "\${1:-}" = -v ] && { echo 7.0; exit 0; }
trap 'echo "end $2 \$\$" >>"\$STUB_LOG"; exit 0' TERM
echo "start $2 \$\$ display=\${DISPLAY:-} \$*" | tee -a "\$STUB_ALL" >>"\$STUB_LOG"
$3
while :; do sleep 0.2; done
STUB
  chmod +x "$1"
}
# The emulator links the name given after --link to its terminal, as modulesim does.
stub "$tmp/build/sim/modulesim" modulesim \
  'while [ $# -gt 0 ]; do [ "$1" = --link ] && ln -sfn "/dev/pts/stub$$" "$2"; shift; done; echo ready'
# The tester notes the runtime folder it was given (STUB_RUNTIME).
stub "$tmp/build/testerui" testerui \
  '[ -n "${STUB_RUNTIME:-}" ] && stat -c "%a %U" "${XDG_RUNTIME_DIR:-/none}" >"$STUB_RUNTIME" 2>&1'
# The installation's descriptions, unscrambled: the packer's stand-in
# "scrambles" by copying.
mkdir -p "$tmp/build/demo" "$tmp/build/demo-install/default_configuration"
descriptions=$tmp/build/demo-install/default_configuration
printf '<doc>\n<characteristic type="solvaron" value="false"/>\n</doc>\n' >"$descriptions/mainform_configuration.xml"
echo '<doc/>' >"$descriptions/reportview_configuration.xml"
cat >"$tmp/build/demo/demopack" <<'PACK'
#!/usr/bin/env bash
case $1 in crypt | uncrypt) cat "$2" >"$3" ;; *) exit 1 ;; esac
PACK
chmod +x "$tmp/build/demo/demopack"
# Xvfb writes the number of its display to the descriptor after -displayfd
# once it serves it. With STUB_XVFB_TAKEN naming a file not there yet, the
# display was taken by another X server a moment before: this Xvfb makes the
# file and ends as the real one does.
stub "$tmp/bin/Xvfb" Xvfb '
display=; fd=
while [ $# -gt 0 ]; do
  case $1 in :*) display=${1#:} ;; -displayfd) fd=$2; shift ;; esac
  shift
done
if [ -n "${STUB_XVFB_TAKEN:-}" ] && [ ! -e "$STUB_XVFB_TAKEN" ]; then
  : >"$STUB_XVFB_TAKEN"
  sleep 0.3
  echo "_XSERVTransMakeAllCOTSServerListeners: server already running" >&2
  echo "end Xvfb $$" >>"$STUB_LOG"
  exit 1
fi
sleep 0.2
[ -n "$fd" ] && echo "$display" >&"$fd"'
for tool in x11vnc websockify; do stub "$tmp/bin/$tool" "$tool" ''; done
# The build of `make run` (make demo), ended by SIGTERM.
cat >"$tmp/bin/build-stub" <<'BUILD'
#!/usr/bin/env bash
trap 'echo "end build $$" >>"$STUB_LOG"; exit 0' TERM
echo "start build $$" | tee -a "$STUB_ALL" >>"$STUB_LOG"
while :; do sleep 0.2; done
BUILD
chmod +x "$tmp/bin/build-stub"
export PATH="$tmp/bin:$PATH"

started() { grep -c "^start $1 " "$STUB_LOG" 2>/dev/null; }
tester_started() { [ "$(started testerui)" = 1 ]; }
# (A zombie has ended; a pid that is no stand-in's any more was taken by
# another process since: pids come round again soon on a busy machine.)
running_stubs() { # the stand-ins started and still running
  local pid name stat state
  awk '$1 == "start" {print $3, $2}' "$STUB_LOG" 2>/dev/null | while read -r pid name; do
    stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
    read -r state _ <<<"${stat##*) }"
    [ "$state" != Z ] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$tmp/" && echo "$name"
  done | sort | tr '\n' ' '
}
# Waits (generously: the machine may be loaded) for a condition.
eventually() {
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
none_running() { [ -z "$(running_stubs)" ]; }
# The installation is free again once the session and all it started are gone.
lock_free() { flock -n "$tmp/build/run-demo.lock" true; }

# The tester and the VNC export are on the display of the last Xvfb started,
# which the script names: same_screen <script output> <Xvfb starts>.
same_screen() {
  local xvfb tester vnc
  # Each stand-in writes its start line once it runs: the export, started
  # before the tester, may write it after the tester on a busy machine.
  eventually grep -q "^start x11vnc " "$STUB_LOG" || fail "no export was started: $(cat "$STUB_LOG")"
  [ "$(started Xvfb)" = "$2" ] || fail "Xvfb started $(started Xvfb) times, not $2: $(cat "$STUB_LOG")"
  xvfb=$(awk '$1 == "start" && $2 == "Xvfb" {print $5}' "$STUB_LOG" | tail -n 1)
  tester=$(awk '$1 == "start" && $2 == "testerui" {print $4}' "$STUB_LOG")
  vnc=$(awk '$1 == "start" && $2 == "x11vnc" {for (i = 5; i < NF; i++) if ($i == "-display") print $(i + 1)}' "$STUB_LOG")
  [ -n "$xvfb" ] && [ "$tester" = "display=$xvfb" ] && [ "$vnc" = "$xvfb" ] ||
    fail "the tester ($tester) and the export ($vnc) are not on the screen of the script's Xvfb ($xvfb)"
  eventually grep -q "on the private screen $xvfb " "$1" || fail "the script names another screen than $xvfb: $(cat "$1")"
}

# Four ports in a row that no program listens on, chosen afresh on each run:
# runs side by side (the suites of other checkouts) seldom pick the same
# ones, and a port stays free of another run's listener below. They lie
# below the ports the system gives outgoing connections, where a connection
# to a free port can meet itself and find it taken.
free_ports() {
  local low base p
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || low=32768
  for _ in $(seq 100); do
    base=$((10000 + (RANDOM * 32768 + RANDOM) % (low - 10010)))
    for p in $(seq "$base" $((base + 3))); do
      (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null && continue 2
    done
    echo "$base"
    return
  done
  echo "no four free ports in a row below $low" >&2
  exit 1
}
web=$(free_ports) || exit 1
vnc=$((web + 1))

# ---- A headless session, a second start beside it, then SIGTERM --------------
# Started without a runtime folder, as in a container: the session gives
# its programs one of its own (Qt warns on each start without one).
env -u XDG_RUNTIME_DIR STUB_RUNTIME="$tmp/runtime" TESTERUI_HEADLESS=1 WEB_PORT=$web VNC_PORT=$vnc \
  bash "$script" "$tmp/build" >"$tmp/first.log" 2>&1 &
first=$!
sessions+=($first)
eventually tester_started || fail "the first session did not start its tester: $(cat "$tmp/first.log")"
eventually test -s "$tmp/runtime" || fail "the tester did not note its runtime folder"
[ "$(cat "$tmp/runtime")" = "700 $(id -un)" ] ||
  fail "the tester's runtime folder is not the user's own: $(cat "$tmp/runtime")"
link_before=$(readlink "$tmp/build/demo-install/ttyKVOM")
[ "$(running_stubs)" = "Xvfb modulesim testerui websockify x11vnc " ] ||
  fail "the first session runs: $(running_stubs)"
same_screen "$tmp/first.log" 1

for args in "" "--check"; do
  : >"$tmp/second.log"
  # (A start that went on would run until ended: the bound only keeps a
  # failing case from hanging.)
  TESTERUI_HEADLESS=1 WEB_PORT=$((web + 2)) VNC_PORT=$((web + 3)) timeout -s TERM 120 bash "$script" $args "$tmp/build" >"$tmp/second.log" 2>&1
  status=$?
  [ "$status" -ne 0 ] || fail "a second start ${args:-(run)} on a running session answered 0"
  grep -q "already running" "$tmp/second.log" || fail "the second start ${args} did not say why: $(cat "$tmp/second.log")"
  grep -q "Ctrl-C in its terminal, or kill $first\$" "$tmp/second.log" ||
    fail "the second start ${args} did not name the kill of the session ($first): $(cat "$tmp/second.log")"
done
[ "$(grep -c '^start ' "$STUB_LOG")" = 5 ] || fail "a second start started programs: $(cat "$STUB_LOG")"
[ "$(readlink "$tmp/build/demo-install/ttyKVOM")" = "$link_before" ] ||
  fail "a second start touched the first session's emulator link"

kill -TERM "$first"
eventually none_running || fail "SIGTERM left running: $(running_stubs)"
wait "$first"
status=$?
[ "$status" -eq 0 ] || fail "the session ended on request by SIGTERM answered $status (make reads a failure)"
eventually lock_free || fail "the installation stays locked after the session's end"

# ---- Ctrl-C on a terminal ----------------------------------------------------
# The session on a terminal (script(1) gives it one) is the terminal's
# foreground job, apart from whoever started it (make): the terminal's
# SIGINT ends the session, not its starter, and the session answers 0.
: >"$STUB_LOG"
rm -f "$tmp/ctrlc.status"
# (A job started in the background here has SIGINT ignored, as any of a
# script, and passes that on: env gives the terminal's start its default.)
TESTERUI_HEADLESS=1 WEB_PORT=$web VNC_PORT=$vnc env --default-signal=INT script -qec \
  "bash '$script' '$tmp/build'; echo \$? >'$tmp/ctrlc.status'" /dev/null >"$tmp/ctrlc.log" 2>&1 &
sessions+=($!)
eventually tester_started || fail "the session on a terminal did not start its tester: $(cat "$tmp/ctrlc.log")"
# (Asked until it holds: the terminal is handed over by the shell that
# starts the session, at a moment of its own. The whole state is told if
# it never holds.)
foreground_session() {
  session=$(head -n 1 "$tmp/build/run-demo.lock")
  stat=$(cat "/proc/$session/stat" 2>/dev/null)
  read -r _ ppid pgrp _ _ tpgid _ <<<"${stat##*) }"
  starter=$(cat "/proc/$ppid/stat" 2>/dev/null)
  read -r _ _ starter_pgrp _ <<<"${starter##*) }"
  [ -n "$pgrp" ] && [ "$pgrp" = "$tpgid" ] && [ "$pgrp" != "$starter_pgrp" ]
}
eventually foreground_session ||
  fail "the session (group $pgrp) is not the terminal's foreground job ($tpgid) apart from its starter ($starter_pgrp):" \
    "session $session: $stat; starter: $starter"
kill -INT -- "-$tpgid"
eventually test -s "$tmp/ctrlc.status" || fail "the starter of the session did not outlive Ctrl-C: $(cat "$tmp/ctrlc.log")"
[ "$(cat "$tmp/ctrlc.status" 2>/dev/null)" = 0 ] ||
  fail "the session ended by Ctrl-C answered $(cat "$tmp/ctrlc.status" 2>/dev/null)"
eventually none_running || fail "Ctrl-C left running: $(running_stubs)"
eventually lock_free || fail "the installation stays locked after Ctrl-C"

# ---- A closed terminal whose first process is make ----------------------------
# (xterm -e make run, ssh -t host make run.) The hangup of a terminal reaches
# only its first process, make, which then waits for its recipe: no shell is
# there to pass it on to the session, the terminal's foreground job. The
# session sees its terminal gone and ends, and make with it. Closing the
# terminal is the end of the program holding its other side (script(1),
# killed outright).
for stage in session build; do
  : >"$STUB_LOG"
  recipe_end=
  [ "$stage" = build ] && recipe_end=" -- build-stub"
  printf 'run:\n\t@exec bash %q %q%s\n' "$script" "$tmp/build" "$recipe_end" >"$tmp/run.mk"
  TESTERUI_HEADLESS=1 WEB_PORT=$web VNC_PORT=$vnc SHELL=/bin/bash env --default-signal=INT \
    script -qec "exec make -s -f '$tmp/run.mk' run" /dev/null >"$tmp/hangup.log" 2>&1 &
  terminal=$!
  sessions+=($terminal)
  if [ "$stage" = session ]; then
    eventually tester_started || fail "the session under make on a terminal did not start: $(cat "$tmp/hangup.log")"
  else
    eventually grep -q '^start build ' "$STUB_LOG" || fail "the build under make on a terminal did not start: $(cat "$tmp/hangup.log")"
  fi
  # make is the first process of the terminal's session: the session leader.
  leader=$(pgrep -f -n "make -s -f $tmp/run.mk")
  [ -n "$leader" ] && [ "$(ps -o sid= -p "$leader" | tr -d ' ')" = "$leader" ] ||
    fail "make does not lead the terminal's session ($stage): $(ps -o pid,sid,args -p "${leader:-1}")"
  kill -KILL "$terminal"
  wait "$terminal" 2>/dev/null
  eventually none_running || fail "the closed terminal ($stage) left running: $(running_stubs)"
  eventually bash -c "! kill -0 ${leader:-0} 2>/dev/null" || fail "make stays after its terminal closed ($stage)"
  eventually lock_free || fail "the installation stays locked after the terminal closed ($stage)"
done

# ---- Two starts at once, each building and packing first ---------------------
# The build stand-in notes its run and packs the installation slowly, as
# make demo rewrites its files: the start refused must build nothing.
: >"$STUB_LOG"
cat >"$tmp/bin/pack-stub" <<'PACK'
#!/usr/bin/env bash
echo "build $1 $$" >>"$STUB_LOG"
for n in 1 2 3 4 5; do
  echo "$1" >"$STUB_INSTALL/packed-$n"
  sleep 0.1
done
PACK
chmod +x "$tmp/bin/pack-stub"
export STUB_INSTALL=$tmp/build/demo-install
rm -f "$STUB_INSTALL"/packed-*
TESTERUI_HEADLESS=1 WEB_PORT=$web VNC_PORT=$vnc bash "$script" "$tmp/build" -- pack-stub A >"$tmp/twinA.log" 2>&1 &
twin_a=$!
TESTERUI_HEADLESS=1 WEB_PORT=$((web + 2)) VNC_PORT=$((web + 3)) bash "$script" "$tmp/build" -- pack-stub B >"$tmp/twinB.log" 2>&1 &
twin_b=$!
sessions+=($twin_a $twin_b)
eventually tester_started || fail "neither of two starts at once started its tester: $(cat "$tmp/twinA.log" "$tmp/twinB.log")"
running=$(cat "$tmp/build/run-demo.lock")
if [ "$running" = "$twin_a" ]; then
  refused=$twin_b refused_log=$tmp/twinB.log name=A
else
  refused=$twin_a refused_log=$tmp/twinA.log name=B
fi
[ "$running" = "$twin_a" ] || [ "$running" = "$twin_b" ] || fail "the lock names $running, neither start"
packed_before=$(cat "$STUB_INSTALL"/packed-* 2>/dev/null | tr '\n' ' ')
[ "$packed_before" = "$name $name $name $name $name " ] ||
  fail "the running session's installation was not packed by its own build alone: $packed_before"
eventually bash -c "! kill -0 $refused 2>/dev/null" || fail "the second of two starts at once is still running"
wait "$refused"
status=$?
[ "$status" -ne 0 ] || fail "the refused one of two starts at once answered 0"
grep -q "already running" "$refused_log" || fail "the refused start did not say why: $(cat "$refused_log")"
[ "$(grep -c '^build ' "$STUB_LOG")" = 1 ] || fail "two starts at once both built: $(grep '^build ' "$STUB_LOG")"
[ "$(cat "$STUB_INSTALL"/packed-* | tr '\n' ' ')" = "$packed_before" ] ||
  fail "the refused start packed the running session's installation again: $(cat "$STUB_INSTALL"/packed-* | tr '\n' ' ')"
[ "$(grep -c '^start ' "$STUB_LOG")" = 5 ] || fail "two starts at once started: $(cat "$STUB_LOG")"
kill -TERM "$running"
eventually none_running || fail "SIGTERM left running: $(running_stubs)"
wait "$running"
eventually lock_free || fail "the installation stays locked after the session's end"
rm -f "$STUB_INSTALL"/packed-*

# ---- With a display, ended by SIGHUP -----------------------------------------
: >"$STUB_LOG"
DISPLAY=:stub TESTERUI_HEADLESS= bash "$script" "$tmp/build" >"$tmp/display.log" 2>&1 &
shown=$!
sessions+=($shown)
eventually tester_started || fail "the session with a display did not start its tester"
kill -HUP "$shown"
eventually none_running || fail "SIGHUP left running: $(running_stubs)"
wait "$shown"
eventually lock_free || fail "the installation stays locked after the session's end"

# ---- The session ends with its tester ----------------------------------------
: >"$STUB_LOG"
TESTERUI_HEADLESS=1 WEB_PORT=$web VNC_PORT=$vnc bash "$script" "$tmp/build" >"$tmp/own.log" 2>&1 &
own=$!
sessions+=($own)
eventually tester_started || fail "the third session did not start its tester: $(cat "$tmp/own.log") $(cat "$STUB_LOG")"
tester=$(awk '$2 == "testerui" {print $3}' "$STUB_LOG")
[ -n "$tester" ] && kill -TERM "$tester"
eventually none_running || fail "the tester's end left running: $(running_stubs)"
wait "$own"
[ -z "$(cat "$tmp/build/run-demo.lock")" ] || fail "the ended session left its pid in the lock file"

# ---- Another X server takes the display first --------------------------------
# The first Xvfb finds its display taken and ends: the session goes on on the
# next display, never on the other server's screen.
: >"$STUB_LOG"
STUB_XVFB_TAKEN=$tmp/taken TESTERUI_HEADLESS=1 WEB_PORT=$web VNC_PORT=$vnc bash "$script" "$tmp/build" \
  >"$tmp/race.log" 2>&1 &
race=$!
sessions+=($race)
eventually tester_started || fail "no tester after the display was taken: $(cat "$tmp/race.log")"
same_screen "$tmp/race.log" 2
first_display=$(awk '$1 == "start" && $2 == "Xvfb" {print $5; exit}' "$STUB_LOG")
[ "$(awk '$1 == "start" && $2 == "Xvfb" {print $5}' "$STUB_LOG" | sort -u | wc -l)" = 2 ] ||
  fail "the second Xvfb was started on the taken display $first_display"
kill -TERM "$race"
eventually none_running || fail "SIGTERM left running: $(running_stubs)"
wait "$race"
eventually lock_free || fail "the installation stays locked after the session's end"

# ---- The script killed outright: its programs end all the same ----------------
: >"$STUB_LOG"
TESTERUI_HEADLESS=1 WEB_PORT=$web VNC_PORT=$vnc bash "$script" "$tmp/build" >"$tmp/killed.log" 2>&1 &
killed=$!
sessions+=($killed)
eventually tester_started || fail "the session to kill did not start its tester: $(cat "$tmp/killed.log")"
kill -KILL "$killed"
wait "$killed" 2>/dev/null
eventually none_running || fail "the script's SIGKILL left running: $(running_stubs)"
eventually lock_free || fail "the installation stays locked after the script's SIGKILL"
[ -z "$(cat "$tmp/build/run-demo.lock")" ] || fail "the killed session's pid stays in the lock file"
TESTERUI_HEADLESS=1 WEB_PORT=$web VNC_PORT=$vnc bash "$script" --check "$tmp/build" >"$tmp/after.log" 2>&1 ||
  fail "no start possible after the killed session: $(cat "$tmp/after.log")"

# ---- A signal at each moment of a program's start -----------------------------
# The script sends itself the signal at the moment named (before the start,
# the pid known but not noted, the pid noted): the session ends as on any
# such signal, and so does every program it started, the one starting too;
# killed outright, its watchdog ends them. A build left running by a script
# killed outright is known (it holds no lock), so the build takes the
# signals the script acts on.
for program in build modulesim Xvfb x11vnc websockify testerui "testerui on a display"; do
  case $program in
    build) how=(env TESTERUI_HEADLESS=1 bash "$script" "$tmp/build" -- build-stub) ;;
    "testerui on a display") how=(env DISPLAY=:stub TESTERUI_HEADLESS= bash "$script" "$tmp/build") ;;
    *) how=(env TESTERUI_HEADLESS=1 bash "$script" "$tmp/build") ;;
  esac
  # (SIGHUP and SIGTERM take the same way; SIGKILL before the start
  # leaves only programs started before, as the script's kill above.)
  for case in "before HUP" "started TERM" "noted HUP" "started KILL" "noted KILL"; do
    read -r moment signal <<<"$case"
    case $program/$signal in
      build/KILL) continue ;;
      build/TERM) expected=143 ;;
      */HUP) expected=129 ;;
      */TERM) expected=0 ;;
      */KILL) expected=137 ;;
    esac
    : >"$STUB_LOG"
    what="$signal at '$moment' of the start of $program"
    # (Its status comes by a file: the shell would report a kill.)
    rm -f "$tmp/signal.status"
    {
      RUN_DEMO_TEST_SIGNAL="${program%% *} $moment $signal" WEB_PORT=$web VNC_PORT=$vnc "${how[@]}" \
        >"$tmp/signal.log" 2>&1
      echo $? >"$tmp/signal.status"
    } &
    sessions+=($!)
    eventually test -s "$tmp/signal.status" || fail "the script did not end on $what: $(cat "$tmp/signal.log")"
    status=$(cat "$tmp/signal.status" 2>/dev/null)
    [ "$status" -eq "$expected" ] || fail "the session ended by $what answered $status, not $expected"
    eventually none_running || fail "$what left running: $(running_stubs)"
    eventually lock_free || fail "the installation stays locked after $what"
  done
done

# ---- A lock held by what a session gone left behind ----------------------------
# (a program of a session whose watchdog was killed too, or of an older script)
: >"$STUB_LOG"
bash -c 'exit 0' &
dead=$!
wait "$dead"
echo "$dead" >"$tmp/build/run-demo.lock"
(
  exec 9<>"$tmp/build/run-demo.lock"
  flock -n 9 || exit 1
  exec setsid "$tmp/bin/x11vnc" -left-behind
) >/dev/null 2>&1 &
eventually grep -q '^start x11vnc ' "$STUB_LOG"
survivor=$(awk '$1 == "start" && $2 == "x11vnc" {print $3}' "$STUB_LOG")
for args in "--check" ""; do
  TESTERUI_HEADLESS=1 WEB_PORT=$web VNC_PORT=$vnc timeout -s TERM 120 bash "$script" $args "$tmp/build" \
    >"$tmp/stale.log" 2>&1
  status=$?
  [ "$status" -ne 0 ] || fail "a start ${args:-(run)} on a lock still held answered 0"
  grep -q "pid $survivor (.*x11vnc -left-behind" "$tmp/stale.log" || fail "the start ${args} did not name the holder: $(cat "$tmp/stale.log")"
done
[ "$(started x11vnc)" = 1 ] || fail "a start on a lock still held started programs: $(cat "$STUB_LOG")"
# What the script says to do ends the holder and frees the installation.
advice=$(sed -n 's/.*end them with: kill \([0-9 ]*[0-9]\) (.*/\1/p' "$tmp/stale.log")
[ "$advice" = "$survivor" ] || fail "the advice names '$advice', not $survivor: $(cat "$tmp/stale.log")"
kill $advice 2>/dev/null
eventually lock_free || fail "the installation stays locked once the holder has ended"

# ---- RELAY=1: the tester reads a copy of the descriptions with the relay on ----
: >"$STUB_LOG"
main_before=$(cat "$descriptions/mainform_configuration.xml")
TESTERUI_HEADLESS=1 RELAY=1 WEB_PORT=$web VNC_PORT=$vnc bash "$script" "$tmp/build" >"$tmp/relay.log" 2>&1 &
relay=$!
sessions+=($relay)
eventually tester_started || fail "the session with the relay did not start its tester: $(cat "$tmp/relay.log")"
copy=$(awk '$1 == "start" && $2 == "testerui" {for (i = 5; i <= NF; i++) if ($i ~ /^-guiconfig=/) print substr($i, 12)}' "$STUB_LOG")
if [ -z "$copy" ]; then
  fail "the tester was not given descriptions with the relay on: $(cat "$STUB_LOG")"
else
  grep -q 'type="solvaron" value="true"' "$copy/mainform_configuration.xml" 2>/dev/null ||
    fail "the copy's main description has the relay off: $(cat "$copy/mainform_configuration.xml" 2>&1)"
  cmp -s "$descriptions/reportview_configuration.xml" "$copy/reportview_configuration.xml" ||
    fail "the copy lacks the other descriptions: $(ls "$copy")"
  [ "$(ls "$copy")" = "$(ls "$descriptions")" ] || fail "the copy holds other files: $(ls "$copy")"
fi
[ "$(cat "$descriptions/mainform_configuration.xml")" = "$main_before" ] ||
  fail "the installation's main description was changed"
kill -TERM "$relay"
eventually none_running || fail "SIGTERM left running: $(running_stubs)"
wait "$relay"
[ -z "$copy" ] || [ ! -e "$copy" ] || fail "the session's end left the copy $copy"
eventually lock_free || fail "the installation stays locked after the session's end"

# Without the relay the tester reads the installation's own descriptions:
# of all the testers started so far, only this session's got others.
[ "$(grep -c '^start testerui .* -guiconfig=' "$tmp/all-started")" = 1 ] ||
  fail "a session without RELAY gave the tester other descriptions: $(grep '^start testerui ' "$tmp/all-started")"

# A RELAY the script does not know, and a main description it cannot turn
# the relay on in, stop the start: nothing runs, the installation is free.
: >"$STUB_LOG"
printf '<doc>\n</doc>\n' >"$descriptions/mainform_configuration.xml"
for setting in "RELAY=yes" "RELAY=1"; do
  env TESTERUI_HEADLESS=1 "$setting" WEB_PORT=$web VNC_PORT=$vnc timeout -s TERM 120 bash "$script" "$tmp/build" \
    >"$tmp/badrelay.log" 2>&1
  status=$?
  [ "$status" -ne 0 ] || fail "a start with $setting that cannot be served answered 0"
  grep -q "run-demo: .*\(RELAY\|relay\)" "$tmp/badrelay.log" || fail "no word on $setting: $(cat "$tmp/badrelay.log")"
  eventually none_running || fail "a start with $setting left running: $(running_stubs)"
  eventually lock_free || fail "the installation stays locked after a start with $setting"
done
[ ! -s "$STUB_LOG" ] || fail "a start that could not give the relay started: $(cat "$STUB_LOG")"
printf '%s\n' "$main_before" >"$descriptions/mainform_configuration.xml"

# ---- A port in use stops the start before anything runs ----------------------
if command -v python3 >/dev/null; then
  : >"$STUB_LOG"
  busy=$(free_ports) || exit 1
  python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1)
print("listening", flush=True); time.sleep(120)' "$busy" >"$tmp/listener.log" &
  listener=$!
  sessions+=($listener)
  eventually grep -q listening "$tmp/listener.log"
  for ports in "WEB_PORT=$busy VNC_PORT=$((busy + 1))" "WEB_PORT=$((busy + 1)) VNC_PORT=$busy"; do
    env TESTERUI_HEADLESS=1 $ports timeout -s TERM 120 bash "$script" "$tmp/build" >"$tmp/busy.log" 2>&1
    status=$?
    [ "$status" -ne 0 ] || fail "a start on a port in use ($ports) answered 0"
    grep -q "port $busy .*already in use" "$tmp/busy.log" || fail "no word on the port in use: $(cat "$tmp/busy.log")"
  done
  [ ! -s "$STUB_LOG" ] || fail "a start on a port in use started: $(cat "$STUB_LOG")"
  kill "$listener"
else
  echo "python3 missing: the port in use is not tried"
fi

[ "$failures" -eq 0 ] && echo "PASS" && exit 0
exit 1
