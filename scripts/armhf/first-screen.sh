#!/usr/bin/env bash
# Starts the armhf testerui on the demo installation under qemu-arm with the
# linuxfb platform, against a stand-in framebuffer: a plain 320x240 RGB565
# file in a /dev of its own (never the machine's), answered for by a
# preloaded library (fake-fb.c). Once the first screen is painted (the file
# holds a picture that stays the same for a few seconds) the file is turned
# into a PNG and testerui is stopped (a picture that keeps changing, like the
# main screen's clock, is taken FIRST_SCREEN_SETTLE seconds after it first
# appeared). Prints the guest's peak memory.
#
# Needs the build of `make armhf` (ARMHF_DIR, default build-armhf).
# Usage: scripts/armhf/first-screen.sh [OUT.png]
# FIRST_SCREEN_PROGRAM names another armhf Qt program to start instead.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
dir=$(cd "${ARMHF_DIR:-$src/build-armhf}" && pwd)
root=$dir/rootfs
build=$dir/build
tools=$dir/tools
out=${1:-$dir/first-screen.png}
width=320 height=240
limit=${FIRST_SCREEN_TIMEOUT:-180}
program=${FIRST_SCREEN_PROGRAM:-$build/testerui}

[ -x "$build/testerui" ] && [ -x "$tools/guest-run" ] || { echo "run make armhf first" >&2; exit 1; }

# Host and guest helpers, rebuilt when their source changes.
if [ ! -f "$tools/fake-fb.so" ] || [ "$here/fake-fb.c" -nt "$tools/fake-fb.so" ]; then
  arm-linux-gnueabihf-gcc -O2 -Wall -Wextra -shared -fPIC -o "$tools/fake-fb.so" "$here/fake-fb.c" -ldl
fi
if [ ! -x "$tools/rgb565-to-png" ] || [ "$here/rgb565-to-png.c" -nt "$tools/rgb565-to-png" ]; then
  cc -O2 -Wall -Wextra -o "$tools/rgb565-to-png" "$here/rgb565-to-png.c"
fi

echo "== demo installation"
cmake --build "$build" --target demo >/dev/null
install=$build/demo-install

fbdev=$dir/fb/dev
mkdir -p "$fbdev"
fb=$fbdev/fb0
head -c $((width * height * 2)) /dev/zero >"$fb"

memlog=$dir/first-screen-memory.txt
: >"$memlog"
log=$dir/first-screen.log
platform="linuxfb:fb=$fb:nographicsmodeswitch"

echo "== $(basename "$program") -platform $platform"
(
  cd "$install"
  export TESTERUI_ARMHF_ROOT=$root TESTERUI_GUEST_MEM_LOG=$memlog
  export QEMU_SET_ENV="LD_PRELOAD=$tools/fake-fb.so"
  export TESTERUI_FAKE_FB=$fb
  # The keypad's evdev device is the board's; here input stays off.
  export QT_QPA_FB_DISABLE_INPUT=1
  unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
  exec "$tools/guest-run" "$program" -platform "$platform"
) >"$log" 2>&1 &
pid=$!

# The main screen has a clock that repaints every second, so a picture that
# never stays the same counts as painted too, settle seconds after the first.
settle=${FIRST_SCREEN_SETTLE:-20}
blank=$(cksum <"$fb")
last=$blank
stable=0
painted_ticks=0
state="timeout"
for _ in $(seq $((limit * 2))); do
  sleep 0.5
  if ! kill -0 "$pid" 2>/dev/null; then
    state="exited"
    break
  fi
  now=$(cksum <"$fb")
  if [ "$now" != "$blank" ]; then
    painted_ticks=$((painted_ticks + 1))
    [ $painted_ticks -ge $((settle * 2)) ] && { state="painted"; break; }
  fi
  if [ "$now" != "$blank" ] && [ "$now" = "$last" ]; then
    stable=$((stable + 1))
    [ $stable -ge 6 ] && { state="painted"; break; }
  else
    stable=0
  fi
  last=$now
done

rc=0
if [ "$state" = "exited" ]; then
  wait "$pid" || rc=$?
else
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
fi
sed 's/^/   /' "$log"

"$tools/rgb565-to-png" $width $height "$fb" "$out"
case $state in
  painted) echo "== first screen: $out" ;;
  exited)
    if [ "$(cksum <"$fb")" = "$blank" ]; then
      echo "== $(basename "$program") ended (status $rc) without painting a screen; $out is the blank framebuffer"
    else
      echo "== $(basename "$program") ended (status $rc); its last picture: $out"
    fi ;;
  timeout) echo "== no stable picture within ${limit} s; $out is what the framebuffer held" ;;
esac
awk '{ printf "== peak guest memory of %s: %d kB\n", $1, $2 }' "$memlog"
