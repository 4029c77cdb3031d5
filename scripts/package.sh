#!/usr/bin/env bash
# Builds the release files into the given folder (default: packages):
#   kovra-<version>-windows-x64.zip  kovra.exe and qvspbar.dll with the README,
#                                    docs/ and examples/, in one folder that
#                                    runs wherever it is unpacked;
#   kovra_<version>_<arch>.deb       kovra in /usr/bin, the progress window
#                                    library in /usr/lib/kovra/, the README,
#                                    docs and examples in /usr/share/doc/kovra/.
# The version is the one project() names in CMakeLists.txt. The build folders
# build/ and build-windows/ are reused (KOVRA_BUILD_DIR and
# KOVRA_WINDOWS_BUILD_DIR name others): only what is out of date is built.
# tests/packages/check_packages.sh checks the results.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mkdir -p "${1:-$root/packages}"
out="$(cd "${1:-$root/packages}" && pwd)"
linux="${KOVRA_BUILD_DIR:-$root/build}"
windows="${KOVRA_WINDOWS_BUILD_DIR:-$root/build-windows}"

bash "$root/scripts/install_deps.sh"
bash "$root/scripts/build.sh" "$linux" --target kovra --target qvspbar
KOVRA_WINDOWS_PROGRAM_ONLY=1 bash "$root/scripts/build-windows.sh" "$windows"

# CPack stages its work beside the packages; only the packages stay.
staging="$(mktemp -d "$out/.staging.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
(cd "$linux" && cpack -G DEB -B "$staging/deb" >/dev/null)
(cd "$windows" && cpack -G ZIP -B "$staging/zip" >/dev/null)
mv "$staging"/deb/*.deb "$staging"/zip/*.zip "$out"/
ls -l "$out"
