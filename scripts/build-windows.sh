#!/usr/bin/env bash
# Installs what is missing and cross-builds showtime for Windows with
# mingw-w64: 64-bit in build-win64, 32-bit in build-win32. Each gives one
# self-contained showtime.exe, a .zip and an NSIS installer (cpack). The
# test helpers built for Windows (inspect.exe, a showtime with a broken
# description) and the plain Win32 baseline are built alongside.
#
#   ./scripts/build-windows.sh             both
#   ./scripts/build-windows.sh win64       one of them
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing "${WINDOWS_PACKAGES[@]}"
jobs=$(nproc)

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(win64 win32)
for target in "${targets[@]}"; do
    case "$target" in
        win64) toolchain=mingw-x86_64 ;;
        win32) toolchain=mingw-i686 ;;
        *) echo "unknown target $target (win64 or win32)" >&2; exit 2 ;;
    esac
    # The toolchain is read when a build folder is first configured only.
    configure=(-DCMAKE_BUILD_TYPE=Release)
    [ -f "build-$target/CMakeCache.txt" ] || configure+=(-DCMAKE_TOOLCHAIN_FILE="cmake/toolchains/$toolchain.cmake")
    cmake -S . -B "build-$target" "${configure[@]}" >/dev/null
    cmake --build "build-$target" -j"$jobs"
    (cd "build-$target" && cpack -G "ZIP;NSIS" >/dev/null)
    ls -l "build-$target"/showtime-*-"$target".{zip,exe}
done
