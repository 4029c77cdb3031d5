#!/usr/bin/env bash
# Sets up a fresh machine, builds the program alone (tests, benchmarks and
# fuzzers are left to scripts/test.sh), and runs kovra on the bundled demo in
# a scratch folder (examples/demo.sh says what it does). The build folder is
# ./build unless KOVRA_BUILD_DIR names another.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KOVRA_BUILD_DIR:-$root/build}"
bash "$root/scripts/install_deps.sh"
bash "$root/scripts/build.sh" "$build" --target kovra
bash "$root/examples/demo.sh" "$build/kovra"
