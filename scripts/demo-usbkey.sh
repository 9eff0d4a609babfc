#!/usr/bin/env bash
# Points the USB-key settings of a demo installation at the demo's sample
# key: the folder demo/usbkey/ (with its REPORT.INF) stands for the mounted
# key and a plain file of the installation for the disk device. The demo's
# stand-ins for fdisk, mount and umount (board-stubs/, first on PATH) only
# note their calls in board.log. Usage: demo-usbkey.sh <install-dir> <source-dir>
# [<key-folder>]: a key folder of its own (a copy of demo/usbkey/ made
# there) instead of the checkout's, for runs whose copies must not write
# into the checkout (the walker's).
set -eu
install=$1
src=$2
key="${3:-$src/demo/usbkey}"
if [ "$key" != "$src/demo/usbkey" ]; then
  mkdir -p "$key"
  cp -a "$src/demo/usbkey/." "$key/"
fi
device="$install/usbkey-disk"
: >"$device"
if ! grep -q '^\[usbkey\]' "$install/main.ini" 2>/dev/null; then
  printf '[usbkey]\nusbkey_device=%s\nusbkey_mountpoint=%s\n' "$device" "$key" >>"$install/main.ini"
fi
