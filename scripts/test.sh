#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install_deps.sh"
bash "$root/scripts/build.sh" "$root/build" ${KOVRA_CMAKE_ARGS:-}
cd "$root/build"
ctest --output-on-failure -j "$(nproc)"
