#!/usr/bin/env bash
# Builds showtime and the plain-Qt baseline for speed and runs the benchmark.
# Arguments go to bench.py: --runs N, --bus both|none|session,
# --wm none|openbox|both, --no-callgrind (see docs/performance.md).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}" xvfb python3 python3-xlib valgrind dbus openbox
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target showtime showtime_baseline >/dev/null
exec /usr/bin/python3 bench/bench.py build-bench/src/showtime build-bench/bench/showtime_baseline "$@"
