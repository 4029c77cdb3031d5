#!/usr/bin/env bash
# Configures and builds into the given folder (default: build) with any extra
# CMake options given after it. "--target NAME" (repeatable) builds only
# those targets instead of everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$root/build}"
shift || true
options=()
targets=()
while (($#)); do
  if [ "$1" = "--target" ] && (($# >= 2)); then
    targets+=(--target "$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
