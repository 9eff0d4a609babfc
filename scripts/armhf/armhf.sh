#!/usr/bin/env bash
# make armhf: cross-builds testerui for the board (32-bit ARM, hard float) and
# runs the test suite under qemu-arm user-mode emulation, printing the peak
# memory of every test program as the guest sees it.
#
# On a Debian 12 machine, as root or through sudo:
#   1. installs the host tools that are missing, never removing or upgrading
#      a package (checked with apt-get -s first);
#   2. builds an armhf root file system with debootstrap and the Qt 6
#      development packages inside, once, under $ARMHF_DIR (reused later);
#   3. cross-builds against it (cmake/armhf-toolchain.cmake);
#   4. runs ctest under emulation and prints the peak guest memory.
#
# Environment: ARMHF_DIR (default build-armhf), JOBS (default nproc),
# CTEST_ARGS (e.g. "-R tparsestrings").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
dir=${ARMHF_DIR:-$src/build-armhf}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
root=$dir/rootfs
build=$dir/build
tools=$dir/tools
jobs=${JOBS:-$(nproc)}
suite=bookworm
started=$(date +%s)

say() { printf '== %s\n' "$*"; }
die() { printf 'armhf: %s\n' "$*" >&2; exit 1; }

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || die "needs root or sudo (debootstrap, chroot, apt-get)"
  sudo=sudo
fi

# ---------------------------------------------------------------- host tools
host_packages=(debootstrap qemu-user-static binfmt-support g++-arm-linux-gnueabihf)
missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing host tools: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  plan=$(apt-get -s install --no-install-recommends "${missing[@]}")
  # "Remv" removes a package; "Inst name [old-version]" upgrades one.
  if grep -Eq '^Remv |^Inst [^ ]+ \[' <<<"$plan"; then
    grep -E '^Remv |^Inst [^ ]+ \[' <<<"$plan" >&2
    die "installing ${missing[*]} would remove or upgrade the packages above; install them by hand"
  fi
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The root's programs (debootstrap's second stage, dpkg, the tests' child
# processes) run through the kernel's binfmt_misc handler for ARM.
if [ ! -e /proc/sys/fs/binfmt_misc/status ]; then
  $sudo mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || die "cannot mount binfmt_misc"
fi
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-arm ]; then
  $sudo update-binfmts --enable qemu-arm || die "cannot register qemu-arm with binfmt_misc"
fi

# ---------------------------------------------------------- root file system
# What the build links against and the tests need at run time.
root_packages=(qt6-base-dev qt6-base-private-dev qt6-5compat-dev libxml2-dev libqt6svg6 fonts-liberation fontconfig)
stamp=$root/.testerui-root
wanted="$suite ${root_packages[*]}"

mirror() {
  # The Debian mirror the host's apt already uses.
  local m
  m=$(grep -hoE '^(URIs:|deb) +https?://[^ ]+/debian/?( |$)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
        /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1 | awk '{print $2}')
  echo "${m:-http://deb.debian.org/debian}"
}

in_root() {
  # chroot with /proc for the packages' maintainer scripts, unmounted again.
  $sudo mount -t proc proc "$root/proc"
  local rc=0
  $sudo env DEBIAN_FRONTEND=noninteractive LC_ALL=C chroot "$root" "$@" || rc=$?
  $sudo umount "$root/proc" || true
  return $rc
}

if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$wanted" ]; then
  t0=$(date +%s)
  if [ ! -x "$root/usr/bin/apt-get" ]; then
    say "debootstrap --arch=armhf $suite into $root (several minutes)"
    $sudo rm -rf "$root"
    $sudo debootstrap --arch=armhf --variant=minbase "$suite" "$root" "$(mirror)"
  fi
  # The host's Debian sources (same suites, so the same Qt as the host's
  # moc, rcc and uic).
  $sudo rm -f "$root/etc/apt/sources.list" "$root/etc/apt/sources.list.d/debian.sources"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/debian.sources; do
    if [ -f "$f" ] && grep -q '/debian' "$f"; then
      $sudo cp "$f" "$root$f"
    fi
  done
  if [ ! -f "$root/etc/apt/sources.list" ] && [ ! -f "$root/etc/apt/sources.list.d/debian.sources" ]; then
    echo "deb $(mirror) $suite main" | $sudo tee "$root/etc/apt/sources.list" >/dev/null
  fi
  say "installing ${root_packages[*]} into the root"
  in_root apt-get update -qq
  in_root apt-get install -y -qq --no-install-recommends "${root_packages[@]}"
  in_root apt-get clean
  # Pseudo-terminals come from the host: the emulator looks a path up in the
  # root first, and a ptmx there is not the host's.
  $sudo rm -rf "$root/dev/pts" "$root/dev/ptmx"
  say "root file system ready in $(( $(date +%s) - t0 )) s"
  echo "$wanted" | $sudo tee "$stamp" >/dev/null
fi

# The tests' scratch folder (TMPDIR=/dev/shm) comes from the host as well.
# With the root's own dev/shm in place the emulator would take some calls to
# the root's folder and others to the host's: Qt makes a temporary file
# unnamed in the folder it finds first (the root's) and then links it to its
# name in the host's, which fails across file systems, so a QTemporaryFile
# names a file that does not exist. Checked on every run: a root made before
# still holds the folder.
if [ -d "$root/dev/shm" ] && [ ! -L "$root/dev/shm" ]; then
  $sudo rm -rf "$root/dev/shm"
fi

# Helpers: the fork fallback inside the root (emulation only), the runner and
# the framebuffer pieces on the host side.
mkdir -p "$tools"
fallback=/usr/local/lib/testerui-qemu-fork-fallback.so
if [ ! -f "$root$fallback" ] || [ "$src/scripts/fork-fallback.c" -nt "$root$fallback" ]; then
  arm-linux-gnueabihf-gcc -O2 -Wall -Wextra -shared -fPIC -o "$tools/fork-fallback.so" "$src/scripts/fork-fallback.c" -ldl
  $sudo install -D -m 0644 "$tools/fork-fallback.so" "$root$fallback"
fi
if ! grep -qx "$fallback" "$root/etc/ld.so.preload" 2>/dev/null; then
  echo "$fallback" | $sudo tee -a "$root/etc/ld.so.preload" >/dev/null
fi
if [ ! -x "$tools/guest-run" ] || [ "$here/guest-run.c" -nt "$tools/guest-run" ]; then
  cc -O2 -Wall -Wextra -o "$tools/guest-run" "$here/guest-run.c"
fi

export TESTERUI_ARMHF_ROOT=$root

# --------------------------------------------------------------------- build
say "cross-building into $build"
t0=$(date +%s)
cmake -S "$src" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/armhf-toolchain.cmake" \
  -DTESTERUI_ARMHF_ROOT="$root" \
  -DTESTERUI_ARMHF_RUNNER="$tools/guest-run" \
  -DQT_HOST_PATH=/usr >/dev/null
cmake --build "$build" -j "$jobs"
file "$build/testerui" | sed 's/^/   /'
build_s=$(( $(date +%s) - t0 ))

# ---------------------------------------------------------------------- test
say "running the tests under qemu-arm"
memlog=$dir/guest-memory.txt
: >"$memlog"
t0=$(date +%s)
rc=0
(cd "$build" && TESTERUI_GUEST_MEM_LOG=$memlog QT_QPA_PLATFORM=offscreen \
   ctest --output-on-failure -j "$jobs" ${CTEST_ARGS:-}) || rc=$?
if [ $rc -ne 0 ]; then
  # Emulation runs many times slower than the host, and parallel programs
  # starve each other's timers: what failed runs once more on its own.
  say "running the failed tests again, one at a time"
  rc=0
  (cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --rerun-failed -j 1) || rc=$?
fi
test_s=$(( $(date +%s) - t0 ))

say "peak guest memory per test program (kB, largest last)"
sort -k2,2n "$memlog" | awk '{ printf "   %-40s %8d kB\n", $1, $2 }'
sort -k2,2n "$memlog" | tail -1 | awk '{ printf "   largest: %s, %.1f MB\n", $1, $2 / 1024 }'

# testerui keeps running on its main screen: it is stopped after
# TESTERUI_SECONDS (guest-run passes the signal on and still writes the peak).
say "testerui on the demo installation under qemu-arm (${TESTERUI_SECONDS:-90} s)"
cmake --build "$build" --target demo >/dev/null
memfile=$dir/testerui-memory.txt
: >"$memfile"
(cd "$build/demo-install" && TESTERUI_GUEST_MEM_LOG=$memfile QT_QPA_PLATFORM=offscreen \
   timeout --signal=TERM "${TESTERUI_SECONDS:-90}" "$tools/guest-run" "$build/testerui") 2>&1 | sed 's/^/   /' || true
awk '{ printf "   peak guest memory of %s: %d kB\n", $1, $2 }' "$memfile"

say "times: build ${build_s} s, tests ${test_s} s, whole run $(( $(date +%s) - started )) s"
exit $rc
