#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Needs no
# display: widget tests use Qt's offscreen platform and the end-to-end tests
# start their own X server and window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake -S . -B build-test -DBUILD_TESTING=ON
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure "$@"
