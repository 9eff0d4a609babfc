#!/usr/bin/env bash
# Plays the demo tours offscreen (make tour) with the module emulator on the
# port main.ini names (ttyKVOM in the installation), so the diagnosis in the
# tour loads its system and the service function runs over it. Screens in
# <build>/screens/tour, the function run in <build>/screens/tour/function and
# the English start in <build>/screens/tour/english; the tests' own grabs
# stay in <build>/screens.
#
# Every shot is looked over by the layout check of the tour player: a walk
# whose screens have findings its script does not allow still plays to its
# end and the next walks still play; the tour then fails, naming them. A
# walk that breaks off fails the tour at once.
#
# A passing tour prints a line a walk (its script, its shots and their
# index) and where the log is: what the programs say as they run (the
# module link's debug lines, the allowances a walk did not need, Qt's notes)
# goes to <build>/tour.log, the emulator's to <build>/tour-modulesim.log. A
# walk that fails or has findings prints them, and the end of its log.
set -eu
build=$(cd "${1:-build}" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
tourlog="$build/tour.log"
simlog="$build/tour-modulesim.log"
: >"$tourlog"
# The walks change what they walk (settings edited, terms accepted, reports
# and recordings saved), and so does a `make run` session on the demo
# installation. Each tour packs an installation of its own afresh: a second
# tour starts where the first did, and a running session keeps its files and
# its module link.
install="$build/tour-install"
rm -rf "$install"
if ! QT_QPA_PLATFORM=offscreen "$build/demo/demopack" build "$src/demo" "$install" >>"$tourlog" 2>&1; then
  tail -n 20 "$tourlog" >&2
  echo "== the demo installation was not packed ($tourlog)" >&2
  exit 1
fi

"$build/sim/modulesim" --scenario "$src/demo/kvom/module.ini" --link "$install/ttyKVOM" >"$simlog" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  grep -q 'ready' "$simlog" 2>/dev/null && break
  sleep 0.1
done

# Shots of tours before they had a folder of their own.
rm -f "$build"/screens/tour-*.png "$build/screens/index.html"
rm -rf "$build/screens/function" "$build/screens/english"

# Plays one walk: <script> <output folder> [tester arguments...]. Exit 3 of the
# player is a walk played whole with layout findings. Its output goes to the
# tour's log; the terminal gets the player's line naming the shots, and on a
# failure or findings what they are.
findings=""
walk() {
  local status=0 out
  out=$(mktemp)
  QT_QPA_PLATFORM=offscreen "$build/testerui-tour" "$src/demo/$1" "$build/screens/tour/$2" "${@:3}" \
    >"$out" 2>&1 || status=$?
  { echo "== walk $1 (exit $status)"; cat "$out"; } >>"$tourlog"
  if [ "$status" -eq 0 ] || [ "$status" -eq 3 ]; then
    echo "walked $1: $(sed -n 's/^testerui-tour: \([0-9]* shots, .*\)$/\1/p' "$out" | tail -n 1 | sed 's|/\./|/|')"
  fi
  if [ "$status" -eq 3 ]; then
    # The player's lines naming a shot and what the layout check found.
    grep -E '^tour-[^:]*\.png: |layout findings' "$out" >&2 || true
    findings="$findings $1"
    status=0
  elif [ "$status" -ne 0 ]; then
    tail -n 30 "$out" >&2
    echo "== the walk $1 failed (exit $status; its whole output in $tourlog)" >&2
  fi
  rm -f "$out"
  return "$status"
}

# The GUI thread never waits: every wait the check catches is logged (not
# stopped on, so the walks still play to their end) and fails the tour.
export TESTERUI_GUI_WAIT_CHECK=2
waits="$build/tour-gui-waits.log"
: >"$waits"
export TESTERUI_GUI_WAIT_LOG="$waits"

cd "$install"
# The tour shows the terms page of the first diagnosis every time.
rm -f plugins/diagnosi/agreement.ini
# Board commands (mount, date, ...) answered by the demo's stand-ins; the
# USB key is the folder demo/usbkey/.
"$src/scripts/demo-usbkey.sh" "$install" "$src"
export PATH="$install/board-stubs:$PATH"
# The client firm's session first, on the emulator's errors as they start:
# main.ini names the firm for this walk only.
# (Copied by redirection: cp is one of the board's stand-ins here.)
saved=$(mktemp)
cat main.ini >"$saved"
sed -i 's/^personalizzazione_cliente=.*/personalizzazione_cliente=Cuspido/' main.ini
firm=0
walk tour-clientfirm.txt clientfirm || firm=$?
cat "$saved" >main.ini
rm -f "$saved"
[ "$firm" -eq 0 ]
# The main tour shows the terms page again.
rm -f plugins/diagnosi/agreement.ini
walk tour.txt .
walk tour-infotecn.txt infotecn
# The motorbike without technical data leaves its system at the terms page.
rm -f plugins/diagnosi/agreement.ini
walk tour-moto.txt moto
# The TPMS walk starts with the terms page of its diagnosis.
rm -f plugins/diagnosi/agreement.ini
walk tour-tpms.txt tpms
# The service-function run starts with the terms page too.
rm -f plugins/diagnosi/agreement.ini
walk tour-function.txt function
walk tour-english.txt english language=eng
walk tour-manproc.txt manproc
walk tour-manproc.txt manproc/english language=eng
# The road test starts with the terms page as well.
rm -f plugins/diagnosi/agreement.ini
walk tour-roadtest.txt roadtest
# A road test saved and replayed from the report history, whose road-test
# row comes with the PC relay only: this walk reads a copy of the
# installation's descriptions whose main window has the relay on, as
# `make run RELAY=1` does.
relay=$(mktemp -d)
if ! "$src/scripts/relay-descriptions.sh" "$build" default_configuration "$relay" >>"$tourlog" 2>&1; then
  tail -n 5 "$tourlog" >&2
  echo "== the descriptions with the relay on were not written ($tourlog)" >&2
  exit 1
fi
rm -f plugins/diagnosi/agreement.ini
replay=0
walk tour-roadreplay.txt roadtest/replay "-guiconfig=$relay" || replay=$?
rm -rf "$relay"
[ "$replay" -eq 0 ]
echo "== the tour: $build/screens/tour/index.html (log: $tourlog)"
if [ -s "$waits" ]; then
  echo "== the GUI thread waited during the tour ($waits):" >&2
  sort "$waits" | uniq -c >&2
  exit 1
fi
if [ -n "$findings" ]; then
  echo "== the layout check found defects on the screens of:$findings (listed above and in each index)" >&2
  exit 1
fi
