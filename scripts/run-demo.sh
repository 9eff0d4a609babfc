#!/usr/bin/env bash
# Runs the tester on the demo installation.
set -eu
build=${1:-build}
"$build/testerui" -v
"$build/testerui"
