#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then
# builds again with AddressSanitizer, UndefinedBehaviorSanitizer and leak
# checking and runs the program's tests under them. Needs no display:
# widget tests use Qt's offscreen platform and the end-to-end tests start
# their own X server and window manager. Arguments go to both ctest runs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=$(nproc)

cmake -S . -B build-test -DBUILD_TESTING=ON
cmake --build build-test -j"$jobs"
(cd build-test && ctest --output-on-failure "$@")

# Packaging is checked above; here only what runs the program's code. Of the
# window managers, kwin (which does not tell a frame before mapping) takes a
# path of its own through the placement code; xfwm4, metacity and mutter take
# openbox's, so they are not run again. The single actions take the paths the
# desktop checks and the storm take here; they look for lost input, which is
# the plain build's to find.
cmake -S . -B build-sanitize -DBUILD_TESTING=ON -DSHOWTIME_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ctest --output-on-failure -E '^(install|deb|icons|e2e-xfwm4|e2e-metacity|e2e-mutter|e2e-actions)$' "$@")
