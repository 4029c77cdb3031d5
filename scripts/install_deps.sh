#!/usr/bin/env bash
# Installs the Debian packages the build, tests and benchmarks need, only when
# one is missing (so a prepared machine needs no network).
set -euo pipefail
# The progress window library needs GTK 3; its window tests run under Xvfb and
# look at and click the window through Xlib and XTest; the window's screenshot
# script converts with ImageMagick. nlohmann-json (header-only) writes the
# -json documents, in the Windows build too.
packages=(build-essential cmake g++ clang pkg-config zlib1g-dev libpugixml-dev nlohmann-json3-dev libgtest-dev libgmock-dev
          libbenchmark-dev libgtk-3-dev libx11-dev libxtst-dev xvfb xauth imagemagick)
source "$(dirname "$0")/ensure_packages.sh"
ensure_packages "${packages[@]}"
