#!/usr/bin/env bash
# Takes the picture of the progress window in docs/: shows the window part-way
# through a run on a private X server (Xvfb) and converts what the screen shows
# around it to PNG. Needs what scripts/install_deps.sh installs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target kovra_window_snapshot -j "$(nproc)" >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
NO_AT_BRIDGE=1 "$build/tests/kovra_window_snapshot" "$scratch/window.ppm"
# -strip leaves out the creation time, so an unchanged window gives the same file.
convert "$scratch/window.ppm" -strip "$root/docs/progress-window.png"
echo "wrote docs/progress-window.png"
