#!/usr/bin/env bash
# Cross-builds the Windows files into the given folder (default:
# build-windows): kovra.exe, qvspbar.dll and the test program
# kovra_tests.exe, with Debian's mingw-w64 toolchain. Installs the packages
# it needs only when one is missing. Extra CMake options may follow the
# folder. The results run under Wine (tests/windows/run_under_wine.sh).
# KOVRA_WINDOWS_PROGRAM_ONLY=1 leaves the test program out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build-windows}"
shift || true

# googletest: the GoogleTest and GoogleMock sources in /usr/src/googletest;
# wine64 and wine run the results; nlohmann-json3-dev: the JSON library,
# header-only, whose headers the cross build takes from /usr/include.
packages=(cmake g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest nlohmann-json3-dev wine64 wine)
source "$root/scripts/ensure_packages.sh"
ensure_packages --no-install-recommends "${packages[@]}"

cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
targets=(--target kovra)
[ "${KOVRA_WINDOWS_PROGRAM_ONLY:-0}" = 1 ] || targets+=(--target kovra_tests)
if [ -d "$root/progressbar/win32" ]; then
  targets+=(--target qvspbar)
else
  echo "build-windows: progressbar/win32 is missing, so qvspbar.dll is not built" >&2
fi
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
