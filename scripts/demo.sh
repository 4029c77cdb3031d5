#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs kovra on the bundled demo in a
# scratch folder (examples/demo.sh says what it does).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/install_deps.sh"
bash "$root/scripts/build.sh" "$root/build"
bash "$root/examples/demo.sh" "$root/build/kovra"
