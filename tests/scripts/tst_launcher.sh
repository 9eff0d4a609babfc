#!/usr/bin/env bash
# The scripts' tests start the build's programs the way the build says: on a
# stand-in of a board build, each test's command (as registered, with the
# stand-in for the build folder) runs to its end, and every program of the
# build it started ran under the build's emulator. The stand-in programs
# fail as a board program started directly does (no loader without the
# emulator's library prefix), and the programs one of them starts (the
# walker's emulator and its own child) inherit the prefix, as under qemu.
# The stand-in's launcher is written by the build's own code around a
# stand-in emulator with a root whose path a shell must quote.
# Usage: tst_launcher.sh <cmake> <source folder> <build folder> <launcher-check.sh>
set -u
cmake=$1
src=$2
build=$3
check=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

[ -x "$build/run-program" ] || fail "the build has no launcher $build/run-program"

programs=()
replays=()
# (Called by the list sourced below: one test's name and command.)
# shellcheck disable=SC2317
replay() { replays+=("$(printf '%q ' "$@")"); }
# shellcheck source=/dev/null
. "$check"
[ ${#programs[@]} -gt 0 ] || fail "$check names no program of the build"
[ ${#replays[@]} -gt 0 ] || fail "$check names no test that starts the build's programs"

board="$tmp/board build"
root="$tmp/board's root"
mkdir -p "$board" "$root"
unset STANDIN_LD_PREFIX STANDIN_ARMHF_ROOT
export STANDIN_LOG="$tmp/started" STANDIN_BUILD="$board" STANDIN_ROOT="$root"

# The emulator: as guest-run, it wants its root named, and hands the program
# (and all it starts) the library prefix.
cat >"$tmp/emulator" <<'EMU'
#!/usr/bin/env bash
[ -n "${STANDIN_ARMHF_ROOT:-}" ] || { echo "emulator: no root named" >&2; exit 2; }
export STANDIN_LD_PREFIX=$STANDIN_ARMHF_ROOT
exec "$@"
EMU
chmod +x "$tmp/emulator"
"$cmake" -DOUT="$board/run-program" "-DEMULATOR=env;STANDIN_ARMHF_ROOT=$root;$tmp/emulator" \
  -P "$src/cmake/program-launcher.cmake" || fail "the launcher could not be written"

# The programs, at their places in the build. The packer's build makes the
# installation it is asked for, with a main description, which its uncrypt
# and crypt copy; a program handed another program of the build starts it.
for p in "${programs[@]}"; do
  name=${p#"$build"/}
  [ "$name" != "$p" ] || { fail "the program $p lies outside the build $build"; continue; }
  mkdir -p "$(dirname "$board/$name")"
  cat >"$board/$name" <<STANDIN
#!/usr/bin/env bash
if [ "\${STANDIN_LD_PREFIX:-}" != "\$STANDIN_ROOT" ]; then
  echo "direct $name" >>"\$STANDIN_LOG"
  echo "qemu-arm: Could not open '/lib/ld-linux-armhf.so.3': No such file or directory" >&2
  exit 255
fi
echo "emulated $name" >>"\$STANDIN_LOG"
if [ "$name" = demo/demopack ]; then
  case "\${1:-}" in
    build)
      mkdir -p "\$3/default_configuration"
      echo '<characteristic type="solvaron" value="false"/>' >"\$3/default_configuration/mainform_configuration.xml"
      ;;
    uncrypt | crypt) cat "\$2" >"\$3" ;;
  esac
fi
for a; do
  case \$a in "\$STANDIN_BUILD"/*) [ -f "\$a" ] && [ -x "\$a" ] && { "\$a" || exit; } ;; esac
done
exit 0
STANDIN
  chmod +x "$board/$name"
done

words=()
for r in "${replays[@]}"; do
  eval "words=($r)"
  name=${words[0]}
  command=()
  for w in "${words[@]:1}"; do command+=("${w//@BUILD@/$board}"); done
  : >"$STANDIN_LOG"
  (cd "$tmp" && "${command[@]}") >"$tmp/output" 2>&1
  status=$?
  if [ "$status" -ne 0 ]; then
    fail "$name on a board build ended with $status: $(tail -n 20 "$tmp/output")"
  elif ! grep -q '^emulated ' "$STANDIN_LOG"; then
    fail "$name started none of the build's programs: $(tail -n 20 "$tmp/output")"
  fi
  if grep -q '^direct ' "$STANDIN_LOG"; then
    fail "$name started the build's programs without the build's launcher:" \
      "$(sed -n 's/^direct //p' "$STANDIN_LOG" | sort -u | tr '\n' ' ')"
  fi
done

[ "$failures" -eq 0 ] && echo "all ${#replays[@]} scripts' tests start the build's programs through its launcher"
exit $((failures > 0))
