#!/usr/bin/env bash
# Installs what is missing, builds showtime and starts it on this display.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${BUILD_PACKAGES[@]}"
cmake -S . -B build -DBUILD_TESTING=OFF
cmake --build build -j"$(nproc)"
exec build/src/showtime
