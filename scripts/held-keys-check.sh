#!/usr/bin/env bash
# Holds keys over the tester's boxes as a mechanic does, with the window
# system's own auto-repeat, and checks that a held key acts once, on the box
# it was pressed on. Run by hand (make held-keys), not by CI: it takes a few
# minutes a box and wants Xvfb, xdotool and xset.
#
# A private Xvfb screen with auto-repeat on at a board's rate (300 ms, then
# 30 a second), the module emulator, and the tester on the xcb platform with
# its key trace on (TESTERUI_KEY_TRACE, shell/keytrace.h), on a fresh copy
# of the demo installation for every trial. The tester and the X server are
# pinned to one core, kept busy by a CPU hog pinned to that same core (a
# board's slow CPU; --idle leaves the core idle). For each box the tester is
# walked to it by short key taps, the key is held 1.5 s (xdotool keydown,
# keyup), and once the tester has settled the screen in front is looked at:
# a trial whose front is not the one a single press gives is a leak.
#
# Usage: held-keys-check.sh [options] [build folder]
#   --idle        no CPU hog: the pinned core is idle
#   --core N      the core for the X server, the tester and the hog (2-7; default 5)
#   --hogs N      busy loops on that core (default 1)
#   --trials N    trials a box (default 3)
#   --hold S      seconds a key is held (default 1.5)
#   --box NAME    only that box (repeatable): language date info pump outcome
#                 keyoff password note group configgroups
#   --keep        keeps the work folder (the trace of every trial)
#   --explore     starts the tester on the screen and waits (DISPLAY and the
#                 trace are printed): for walking by hand with xdotool
#
# The date box's Return runs `date -s`: the tester runs with the demo's
# stand-ins first on its PATH (board-stubs/date only notes its arguments in
# board.log), which the script checks before the first trial.
#
# Prints a table: box, key, trials, leaks, the trials whose box was not
# reached and those in which the tester got no key (a box shown without the
# X keyboard focus), then for each leak the screens in front before and
# after and where the trace of what the tester received is. Exit status 0
# when no trial leaked, 1 when one did, 2 when the run could not be made.
set -u
src=$(cd "$(dirname "$0")/.." && pwd)

idle=0
core=5
hogs=1
trials=3
hold=1.5
keep=0
explore=0
boxes=()
build_arg=
while [ $# -gt 0 ]; do
  case $1 in
    --idle) idle=1 ;;
    --core) core=$2; shift ;;
    --hogs) hogs=$2; shift ;;
    --trials) trials=$2; shift ;;
    --hold) hold=$2; shift ;;
    --box) boxes+=("$2"); shift ;;
    --keep) keep=1 ;;
    --explore) explore=1 ;;
    -h | --help) sed -n '2,/^set -u/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "held-keys: unknown option $1" >&2; exit 2 ;;
    *) build_arg=$1 ;;
  esac
  shift
done
all_boxes=(language date info pump outcome keyoff password note group configgroups)
[ ${#boxes[@]} -eq 0 ] && boxes=(all)

say() { echo "held-keys: $*" >&2; }

case $core in
  [2-7]) ;;
  *) say "the core is one of 2-7 (0 and 1 are kept for measurements), not '$core'"; exit 2 ;;
esac
build=$(cd "${build_arg:-$src/build}" 2>/dev/null && pwd) || { say "no build folder ${build_arg:-$src/build}"; exit 2; }
for program in testerui sim/modulesim demo/demopack; do
  [ -x "$build/$program" ] || { say "$build/$program is missing (make build)"; exit 2; }
done
for tool in Xvfb xdotool xset taskset; do
  command -v "$tool" >/dev/null || { say "$tool is missing"; exit 2; }
done

work=$(mktemp -d /tmp/held-keys.XXXXXX)
pids=()
tester_pid=
sim_pid=
cleanup() {
  local p
  declare -F stop_tester >/dev/null && stop_tester
  for p in "${pids[@]}"; do
    kill -TERM "$p" 2>/dev/null
  done
  for p in "${pids[@]}"; do
    wait "$p" 2>/dev/null
  done
  if [ "$keep" -eq 1 ] || [ "$explore" -eq 1 ]; then
    say "the work folder stays: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- The installation, packed once, copied afresh for each trial ------------
template="$work/install"
if ! QT_QPA_PLATFORM=offscreen "$build/demo/demopack" build "$src/demo" "$template" >"$work/demopack.log" 2>&1; then
  tail -n 20 "$work/demopack.log" >&2
  say "the demo installation was not packed"
  exit 2
fi
"$src/scripts/demo-usbkey.sh" "$template" "$src"
# Every trial starts on a copy of this fresh installation (the walks into a
# diagnosis accept its terms page). The tester runs with the demo's
# stand-ins first on its PATH: the date box's Return runs `date -s`, which
# must only be noted in board.log, never set this machine's clock.
stub_date=$(PATH="$template/board-stubs:$PATH" command -v date)
if [ "$stub_date" != "$template/board-stubs/date" ]; then
  say "the tester would run the machine's date ($stub_date), not the demo's stand-in"
  exit 2
fi

# ---- The X server and the hog ---------------------------------------------------
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
: >"$work/xvfb.display"
# -noreset: the server keeps the repeat rate set below when its last client
# goes (between two trials), instead of starting afresh with its defaults.
taskset -c "$core" Xvfb ":$display" -displayfd 3 -screen 0 320x240x24 -nolisten tcp -auth /dev/null -noreset \
  >"$work/xvfb.log" 2>&1 3>"$work/xvfb.display" &
pids+=($!)
xvfb_pid=$!
served=
for _ in $(seq 100); do
  read -r served <"$work/xvfb.display" 2>/dev/null && [ -n "$served" ] && break
  served=
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$served" ] || { cat "$work/xvfb.log" >&2; say "Xvfb did not start"; exit 2; }
export DISPLAY=":$served"
# A board's keypad repeats after 300 ms, 30 times a second.
xset r on
xset r rate 300 30
repeat_q=$(xset q)
read -r repeat_delay repeat_rate < <(sed -n 's/.*auto repeat delay: *\([0-9]*\) *repeat rate: *\([0-9]*\).*/\1 \2/p' <<<"$repeat_q")
if ! grep -Eq 'auto repeat: +on' <<<"$repeat_q" || [ "$repeat_delay" != 300 ] || [ "$repeat_rate" != 30 ]; then
  say "the X server's auto-repeat is not on at 300 ms and 30/s:"
  grep -i 'repeat' <<<"$repeat_q" >&2
  exit 2
fi

if [ "$idle" -eq 0 ]; then
  for _ in $(seq "$hogs"); do
    taskset -c "$core" bash -c 'while :; do :; done' &
    pids+=($!)
  done
fi

# ---- A trial's programs ------------------------------------------------------------
trial_dir=
tlog=
start_tester() {
  trial_dir=$1
  rm -rf "$trial_dir"
  mkdir -p "$trial_dir"
  cp -a "$template" "$trial_dir/install"
  "$build/sim/modulesim" --scenario "$src/demo/kvom/module.ini" --link "$trial_dir/install/ttyKVOM" \
    >"$trial_dir/modulesim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do
    grep -q 'ready' "$trial_dir/modulesim.log" 2>/dev/null && break
    sleep 0.1
  done
  tlog="$trial_dir/trace.log"
  : >"$tlog"
  follow_trace
  (cd "$trial_dir/install" && exec env "PATH=$trial_dir/install/board-stubs:$PATH" QT_QPA_PLATFORM=xcb \
    TESTERUI_KEY_TRACE=1 taskset -c "$core" "$build/testerui") >"$tlog" 2>&1 &
  tester_pid=$!
  # The pointer on the middle of the screen: without a window manager the
  # keys go to the window the tester makes active, else to the one under it.
  xdotool mousemove 160 120 2>/dev/null
}
stop_tester() {
  if [ -n "$tester_pid" ]; then
    kill -TERM "$tester_pid" 2>/dev/null
    for _ in $(seq 30); do kill -0 "$tester_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$tester_pid" 2>/dev/null
    wait "$tester_pid" 2>/dev/null
  fi
  if [ -n "$sim_pid" ]; then
    kill -TERM "$sim_pid" 2>/dev/null
    wait "$sim_pid" 2>/dev/null
  fi
  tester_pid=
  sim_pid=
}

# The machine may be loaded: the polls below start no process. nap sleeps
# by a read that times out; the trace is read as it grows on a descriptor
# kept open, the screen in front and the time of the last line noted.
exec {nap_fd}<> <(:)
nap() { read -rt "$1" -u "$nap_fd" _ 2>/dev/null; :; }
now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }
cur_front=
last_line_ms=0
partial=
trace_fd=
follow_trace() {
  [ -n "$trace_fd" ] && exec {trace_fd}<&-
  exec {trace_fd}<"$tlog"
  cur_front=
  partial=
  last_line_ms=$(now_ms)
}
read_trace() {
  local line t
  while IFS= read -r -u "$trace_fd" line; do
    line=$partial$line
    partial=
    t=${EPOCHREALTIME/./}
    last_line_ms=$((t / 1000))
    case $line in
      "keytrace "*" front "*) cur_front=${line#keytrace * front } ;;
    esac
  done
  # A line not yet ended is kept for the next read.
  partial=$partial$line
}
# The screen in front now, as the tester's trace last wrote it.
# (Never in a subshell: the lines it read would be lost to this shell.)
front() {
  read_trace
}
# Waits until the screen in front matches the pattern (an extended regular
# expression), at most <seconds>; false when it did not come.
wait_front() {
  local pattern=$1 limit=${2:-30} t0
  t0=$(now_ms)
  while :; do
    read_trace
    [[ $cur_front =~ $pattern ]] && return 0
    kill -0 "$tester_pid" 2>/dev/null || return 1
    [ $(($(now_ms) - t0)) -ge $((limit * 1000)) ] && return 1
    nap 0.1
  done
}
# Waits until the tester has written nothing for two seconds (every key
# taken, every box shown), at most 40 s.
settle() {
  local t0
  t0=$(now_ms)
  while :; do
    read_trace
    [ $(($(now_ms) - last_line_ms)) -ge 2000 ] && return 0
    [ $(($(now_ms) - t0)) -ge 40000 ] && return 0
    nap 0.1
  done
}
# A short tap (press and release at once) of a key, count times.
tap() {
  local key=$1 count=${2:-1}
  for _ in $(seq "$count"); do
    xdotool key "$key"
    nap 0.25
  done
}
# Taps a key and waits for the screen it leads to.
step() {
  local key=$1 pattern=$2 limit=${3:-30}
  tap "$key"
  wait_front "$pattern" "$limit" || { reach_failed="$key -> /$pattern/ (front: $cur_front)"; return 1; }
}
hold_key() {
  xdotool keydown "$1"
  nap "$hold"
  xdotool keyup "$1"
}

# ---- The walks to each box -------------------------------------------------------
# Each reach_<box> walks from a fresh start to the box and fails (setting
# reach_failed) when a screen on the way does not come. The patterns match
# the trace's front lines: "<form path> [<title>] | <texts>".
reach_failed=

reach_start() {
  # The welcome box closes by itself.
  wait_front 'InitiStartForm' 120 || { reach_failed="start form (front: $cur_front)"; return 1; }
  settle
}
reach_function_menu() {
  reach_start || return 1
  step F11 'TSystemSelectBox \| Funzionalit' || return 1
}
reach_language() {
  reach_function_menu || return 1
  tap Down 3
  step Return 'TLinguaBox' || return 1
}
reach_date() {
  reach_function_menu || return 1
  tap Down 4
  step Return 'TSystemSettingsSetup' || return 1
}
reach_info() {
  reach_function_menu || return 1
  tap Down 5
  step Return 'TMessageBox \| Versione software' || return 1
}
reach_password() {
  reach_function_menu || return 1
  tap Down 7
  step Return 'Impostazioni|Config|config' 60 || return 1
  settle
  # A protected group: its password box.
  tap Down 4
  wait_front 'assword|TInputData|Codice|TLineEdit' 20 || { reach_failed="password box (front: $cur_front)"; return 1; }
}
# The configuration editor's group list, on its first group: Down held
# walks past the protected "Assistenza" to the last group.
reach_configgroups() {
  reach_function_menu || return 1
  tap Down 7
  step Return 'Impostazioni|Config|config' 60 || return 1
}
# The function menus of the AURELIA CIVETTA 1.2, the car whose engine unit
# runs system 101.
reach_vehicle() {
  reach_start || return 1
  step Return 'InitiFendraForm' || return 1
  step Return 'Selezione veicolo / Marca' || return 1
  step Return '/ Modello' || return 1
  step Return '/ Versione' || return 1
  step Return '/ Funzionalit' 60 || return 1
  settle
}
# The engine unit's usage note ("Attenzione") on the way to the road test.
reach_note() {
  reach_vehicle || return 1
  tap Down 4
  systems_to_note || return 1
}
# From the function menus' entry chosen to the unit's note: the system
# (the first, Iniezione) and the engine type.
systems_to_note() {
  step Return 'Impianto|Selezione Tipo Motore' 60 || return 1
  settle
  front
  if [[ $cur_front == *Impianto* ]]; then
    step Return 'Selezione Tipo Motore' 60 || return 1
    settle
  fi
  step Return 'TMessageBox \| Attenzione / Prima della diagnosi' || return 1
}
# The diagnosis started from the connector screen: "Sistema scelto"
# confirmed, the terms page (when it comes) accepted, then the ignition box
# answered and the control unit linked.
accept_and_link() {
  local limit=$1
  wait_front 'Sistema scelto|TLicenseAgreement|Assicurarsi di avere il quadro acceso' 60 \
    || { reach_failed="chosen system, terms or ignition (front: $cur_front)"; return 1; }
  if [[ $cur_front == *"Sistema scelto"* ]]; then
    settle
    step Return 'TLicenseAgreement|Assicurarsi di avere il quadro acceso|Avvio|Attendere' 60 || return 1
    wait_front 'TLicenseAgreement|Assicurarsi di avere il quadro acceso' 60 \
      || { reach_failed="terms or ignition (front: $cur_front)"; return 1; }
  fi
  if [[ $cur_front == TLicenseAgreement* ]]; then
    settle
    tap Right
    tap Return
  fi
  wait_front 'Assicurarsi di avere il quadro acceso' "$limit" \
    || { reach_failed="ignition box (front: $cur_front)"; return 1; }
  settle
  tap Return
  wait_front '^frmMainForm/' 60 || { reach_failed="the linked form (front: $cur_front)"; return 1; }
  settle
}
# The road test of system 101, linked and recording; F2 opens the group choice.
reach_group() {
  reach_note || return 1
  settle
  step Return 'Cavo da utilizzare' || return 1
  settle
  tap Return
  accept_and_link 120 || return 1
  sleep 2
  step F2 'TSnapForm' 60 || return 1
}
# The diagnosis of system 101, linked, on its parameters page.
reach_diagnosis() {
  reach_vehicle || return 1
  tap Down 3
  systems_to_note || return 1
  settle
  step Return 'Cavo da utilizzare' || return 1
  settle
  tap Return
  accept_and_link 120 || return 1
  sleep 2
}
# The fuel pump's dialog of system 101: Right twice to the activations,
# Return on the first, the pump.
reach_pump() {
  reach_diagnosis || return 1
  tap Right 2
  settle
  step Return 'Pompa carburante / Pompa carburante Premere' 60 || return 1
}
# The pump started (F3) and stopped (F3): "did it work?".
reach_outcome() {
  reach_pump || return 1
  settle
  step Return 'Pompa attiva' 60 || return 1
  settle
  step F3 'buon fine' 60 || return 1
}
# Escape on the diagnosis: "Spegnere il quadro".
reach_keyoff() {
  reach_diagnosis || return 1
  step Escape 'Spegnere il quadro' 60 || return 1
}

# ---- What a single press gives, and the key held ----------------------------------
# hold_<box> holds the key; verdict_<box> <front before> <front after> is
# true when the front after is the one a single press gives.
# The key's name in the trace.
trace_key() {
  case $1 in
    Escape) echo Esc ;;
    *) echo "$1" ;;
  esac
}
box_key() {
  case $1 in
    language | date | info | pump | keyoff | note) echo Return ;;
    outcome | password | group) echo Escape ;;
    configgroups) echo Down ;;
  esac
}
# Closed by one Return: the function menu's screen again (the start form),
# not a screen the start form's Return leads to.
verdict_language() { [[ $2 == frmMainForm/InitiStartForm* ]]; }
verdict_date() {
  [[ $2 == frmMainForm/InitiStartForm* ]] || return 1
  # One Return sets the date once, through the demo's stand-in.
  [ "$(grep -c '^date -s' "$trial_dir/install/board.log" 2>/dev/null)" -le 1 ]
}
# The version box: one Return closes it, the start form again.
verdict_info() { [[ $2 == frmMainForm/InitiStartForm* ]]; }
# The pump runs: "Pompa attiva", and no question whether it worked.
verdict_pump() { [[ $2 == *"Pompa attiva"* ]] && [[ $2 != *"buon fine"* ]]; }
# Escape answers No once: the diagnosis stays, its switch-off box not asked.
verdict_outcome() { [[ $2 == frmMainForm/* ]] && [[ $2 != *"Spegnere"* ]]; }
# Return answers the switch-off box: the km question comes and waits.
verdict_keyoff() { [[ $2 == *"chilometraggio"* ]]; }
# Escape cancels the password: the editor stays, on the groups shown before.
verdict_password() { [[ $2 == frmMainForm/ConfigForm* ]] && [[ $2 != *"4F2A"* ]]; }
# Down held moves the cursor: the editor stays in front, and no password
# box came on the way (one asked mid-hold stays, or shows a moment).
verdict_configgroups() {
  [[ $2 == frmMainForm/ConfigForm* ]] && ! grep -aq ' front .*assword' "$trial_dir/held.txt"
}
# Return closes the note: the connector screen, and nothing past it.
verdict_note() { [[ $2 == *"Cavo da utilizzare"* ]] && [[ $2 != TLicenseAgreement* ]]; }
# Escape keeps the group: the channel box comes and waits.
verdict_group() { [[ $2 == channelChoice* ]]; }

result=
trial() {
  local box=$1 n=$2 before after lines
  reach_failed=
  start_tester "$work/$box-$n"
  if ! "reach_$box"; then
    echo "$reach_failed" >"$trial_dir/unreached.txt"
    stop_tester
    result=unreached
    return
  fi
  settle
  front
  before=$cur_front
  echo "$before" >"$trial_dir/before.txt"
  lines=$(wc -l <"$tlog")
  hold_key "$(box_key "$box")"
  settle
  front
  after=$cur_front
  echo "$after" >"$trial_dir/after.txt"
  # What the tester received from the hold on, and the screens it showed.
  tail -n +"$((lines + 1))" "$tlog" | grep -a '^keytrace' | grep -av ' to QWidgetWindow$' >"$trial_dir/held.txt"
  taskset -pc "$tester_pid" >"$trial_dir/affinity.txt" 2>&1
  # Without a window manager a box may show without the keyboard (the
  # X focus left on a window it blocks): the tester got no key at all,
  # which says nothing of how it takes a held one.
  if ! grep -q " key press $(trace_key "$(box_key "$box")") " "$trial_dir/held.txt"; then
    result=nokey
  elif "verdict_$box" "$before" "$after"; then
    result=ok
  else
    result=leak
  fi
  stop_tester
}

if [ "$explore" -eq 1 ]; then
  start_tester "$work/explore"
  if [ ${#boxes[@]} -eq 1 ] && [ "${boxes[0]}" != all ]; then
    "reach_${boxes[0]}" || say "not reached: $reach_failed"
  fi
  echo "== the tester on $DISPLAY (core $core$([ "$idle" -eq 1 ] && echo ", idle" || echo ", $hogs hog(s)"))"
  echo "   trace: $tlog"
  echo "   Ctrl-C ends it"
  wait "$tester_pid"
  exit 0
fi

[ "${boxes[0]}" = all ] && boxes=("${all_boxes[@]}")
echo "== held keys: Xvfb $DISPLAY (auto-repeat on, delay $repeat_delay ms, $repeat_rate/s), core $core, $([ "$idle" -eq 1 ] && echo "idle" || echo "busy: $hogs hog(s)"), $trials trial(s) a box, held ${hold}s"
declare -A leaks unreached nokey
leak_lines=()
for box in "${boxes[@]}"; do
  declare -F "reach_$box" >/dev/null || { say "no box '$box' (${all_boxes[*]})"; exit 2; }
  leaks[$box]=0
  unreached[$box]=0
  nokey[$box]=0
  for n in $(seq "$trials"); do
    trial "$box" "$n"
    echo "   $box trial $n: $result$([ "$result" = unreached ] && echo " ($(cat "$trial_dir/unreached.txt"))")"
    case $result in
      leak)
        leaks[$box]=$((leaks[$box] + 1))
        leak_lines+=("$box trial $n: before: $(cat "$trial_dir/before.txt")"
          "    after: $(cat "$trial_dir/after.txt")"
          "    trace: $trial_dir/held.txt")
        keep=1
        ;;
      unreached) unreached[$box]=$((unreached[$box] + 1)); keep=1 ;;
      nokey) nokey[$box]=$((nokey[$box] + 1)); keep=1 ;;
    esac
  done
done

printf '\n%-10s %-7s %7s %6s %10s %7s\n' box key trials leaks unreached "no key"
status=0
for box in "${boxes[@]}"; do
  printf '%-10s %-7s %7s %6s %10s %7s\n' "$box" "$(box_key "$box")" "$trials" "${leaks[$box]}" "${unreached[$box]}" "${nokey[$box]}"
  [ "${leaks[$box]}" -gt 0 ] && status=1
done
if [ ${#leak_lines[@]} -gt 0 ]; then
  echo
  printf '%s\n' "${leak_lines[@]}"
fi
exit "$status"
