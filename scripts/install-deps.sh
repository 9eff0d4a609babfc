#!/usr/bin/env bash
# Installs what building and testing needs on a Debian 12 machine, and only
# what is missing, so a second run costs a few dpkg queries.
set -eu

packages=(
  cmake make ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-5compat-dev qt6-l10n-tools qt6-tools-dev-tools
  qt6-qpa-plugins libqt6svg6
  # Qt's platform interface, through which tests give keys as the window system does
  qt6-base-private-dev
  fonts-liberation fontconfig
  ccache libbenchmark-dev
  # the XML reader of the repair bulletins
  libxml2-dev
  # dbfdump, dbfcreate, dbfadd: an independent dBASE reader and writer for the table tests
  shapelib
  # clang with libFuzzer, for `make fuzz`
  clang
  # a headless browser that opens the written reports in the end-to-end tests
  chromium
)
# The board's cross build (make armhf) installs its own host tools.

# `make run` on a machine without a display shows the tester in a browser:
# a private X screen, its VNC export and the noVNC viewer. Only that target
# asks for them (--run), so building and testing stay lean.
if [ "${1:-}" = "--run" ]; then
  packages=(xvfb x11vnc novnc python3-websockify x11-apps)
fi

# One query for all of them: the check runs before every build.
installed=" $(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null \
  | awk '$2 == "install" && $3 == "ok" && $4 == "installed" { printf "%s ", $1 }')"
missing=()
for p in "${packages[@]}"; do
  case "$installed" in
    *" $p "*) ;;
    *) missing+=("$p") ;;
  esac
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
