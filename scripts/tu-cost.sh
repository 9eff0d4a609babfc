#!/bin/sh
# Compiler and linker launcher for `make ci-cost`: runs the command and
# appends one line per step to $TESTERUI_TU_LOG:
#   <user s> <sys s> <peak KB> <output file>
# so the costliest compiles and links can be named. Without the variable it
# only runs the command.
[ -n "${TESTERUI_TU_LOG:-}" ] || exec "$@"
out=
prev=
for a in "$@"; do
  [ "$prev" = "-o" ] && out=$a
  prev=$a
done
exec /usr/bin/time -a -o "$TESTERUI_TU_LOG" -f "%U %S %M ${out:-?}" "$@"
