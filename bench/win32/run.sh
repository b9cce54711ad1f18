#!/usr/bin/env bash
# Cross-builds the 64-bit showtime.exe and the plain Win32 baseline and
# measures them side by side under Wine. Arguments go to bench.py (for
# instance --runs 20).
set -euo pipefail
cd "$(dirname "$0")/../.."
./scripts/build-windows.sh win64 >/dev/null
exec /usr/bin/python3 bench/win32/bench.py build-win64/src/showtime.exe \
    build-win64/bench/win32/showtime_baseline.exe "$@"
