#!/usr/bin/env bash
# Copies an installation's UI descriptions into a folder, the copy's main
# description with the PC relay on (characteristic solvaron). The report
# history offers its road-test row ("Ultimi 50 road"), and with it the
# replay of a saved road test, only with the relay; the demo's own main
# description keeps it off, as a tester without a PC on its serial port
# has it. The tester reads the copy with -guiconfig=<folder>; the
# installation stays as it is.
#
# Usage: relay-descriptions.sh <build folder> <descriptions folder> <folder>
#   The folder must exist; the build folder gives demo/demopack, which
#   unpacks and packs the scrambled main description.
set -eu
if [ $# -ne 3 ]; then
  echo "usage: relay-descriptions.sh <build folder> <descriptions folder> <folder>" >&2
  exit 2
fi
build=$1
from=$2
to=$3
say() { echo "relay-descriptions: $*" >&2; }

main="$from/mainform_configuration.xml"
if [ ! -f "$main" ]; then
  say "no main description $main"
  exit 1
fi
if [ ! -d "$to" ]; then
  say "no folder $to for the copy"
  exit 1
fi
# (Copied by redirection: cp and mkdir are board stand-ins on the tours' PATH.)
for f in "$from"/*; do
  [ -f "$f" ] && cat "$f" >"$to/${f##*/}"
done
# demopack starts through the build's launcher (the emulator of a cross
# build), where the build has one.
run=()
[ -x "$build/run-program" ] && run=("$build/run-program")
plain="$to/mainform_configuration.plain"
trap 'rm -f "$plain"' EXIT
QT_QPA_PLATFORM=offscreen "${run[@]}" "$build/demo/demopack" uncrypt "$main" "$plain" >/dev/null
sed -i 's/type="solvaron" value="[^"]*"/type="solvaron" value="true"/' "$plain"
if ! grep -q 'type="solvaron" value="true"' "$plain"; then
  say "$main has no characteristic solvaron to turn on"
  exit 1
fi
QT_QPA_PLATFORM=offscreen "${run[@]}" "$build/demo/demopack" crypt "$plain" "$to/mainform_configuration.xml" >/dev/null
