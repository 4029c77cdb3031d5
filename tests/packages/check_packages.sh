#!/usr/bin/env bash
# Checks the release files that scripts/package.sh made in the given folder:
#   - the Windows zip holds kovra.exe, qvspbar.dll, the README, docs/ and
#     examples/ in one folder; unpacked elsewhere, kovra.exe runs under Wine
#     (where Wine is installed);
#   - the Debian package holds the program, the progress window library and
#     the documents where they belong; installed with dpkg -i, kovra runs
#     from any folder: -info, a small script, and the demo of examples/, and
#     it loads the library from its installed place.
# Installs the Debian package (needs root) and removes it again at the end.
# Ends with exit code 0 when every check passed.
set -uo pipefail
packages="$(cd "$1" && pwd)"
source "$(dirname "$0")/../support/checks.sh"
work="$(mktemp -d)"
installed=0
cleanup() {
  [ "$installed" = 1 ] && dpkg -r kovra >/dev/null 2>&1
  command -v wineserver >/dev/null && WINEPREFIX="$work/prefix" wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

holds() {  # holds <listing file> <path>...: every path is listed
  local listing="$1" path
  shift
  for path in "$@"; do
    grep -qxF "$path" "$listing" || { echo "      missing: $path"; return 1; }
  done
}

zip=("$packages"/kovra-*-windows-x64.zip)
deb=("$packages"/kovra_*.deb)
check "one zip and one Debian package" test -f "${zip[0]}" -a -f "${deb[0]}" -a ${#zip[@]} = 1 -a ${#deb[@]} = 1

# --- the Windows zip ------------------------------------------------------
top="$(basename "${zip[0]}" .zip)"
cmake -E tar tf "${zip[0]}" | sed 's#/$##' | sort >"$work/zip.txt"
check "the zip holds the program, the library and the documents in one folder" \
  holds "$work/zip.txt" "$top/kovra.exe" "$top/qvspbar.dll" "$top/README.md" "$top/docs/engine.md" \
  "$top/docs/windows.md" "$top/examples/demo.sh" "$top/examples/scripts/install_mod.txt"
check "the zip holds nothing outside that folder" bash -c '! grep -v "^$1\(/\|$\)" "$2"' _ "$top" "$work/zip.txt"
mkdir -p "$work/unpacked/some where"
(cd "$work/unpacked/some where" && cmake -E tar xf "${zip[0]}")
find_wine
if [ -n "$wine" ]; then
  mkdir -p "$work/elsewhere"
  (
    cd "$work/elsewhere" &&
      WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" \
        "$wine" "$work/unpacked/some where/$top/kovra.exe" -info >out 2>&1
  )
  check "kovra.exe runs from the unpacked zip" grep -q "^Supported games:" "$work/elsewhere/out"
else
  echo "skip  kovra.exe from the unpacked zip: Wine is not installed"
fi

# --- the Debian package ---------------------------------------------------------
dpkg-deb -c "${deb[0]}" | awk '{print $6}' | sed 's#^\./#/#; s#/$##' | sort >"$work/deb.txt"
check "the package holds the program, the library and the documents" \
  holds "$work/deb.txt" /usr/bin/kovra /usr/lib/kovra/libqvspbar.so /usr/share/doc/kovra/README.md \
  /usr/share/doc/kovra/docs/engine.md /usr/share/doc/kovra/examples/demo.sh \
  /usr/share/doc/kovra/examples/scripts/install_mod.txt
check "the package's version is the program's" \
  bash -c '[ "$(dpkg-deb -f "$1" Version)" = "$(basename "$1" | cut -d_ -f2)" ]' _ "${deb[0]}"
check "dpkg -i installs the package" dpkg -i "${deb[0]}"
installed=1
mkdir -p "$work/anywhere/files"
cd "$work/anywhere"
check "kovra is on the PATH" test "$(command -v kovra)" = /usr/bin/kovra
kovra -info >info.out 2>&1
check "kovra -info runs from any folder" grep -q "^Supported games:" info.out
check "its version is the project's" \
  grep -q "^Kovra v.$(dpkg-deb -f "${deb[0]}" Version | cut -d- -f1) " info.out
printf 'player %s\n' 1 2 3 >files/team1.txt
printf 'kit %s\n' a b >files/team2.txt
cat >install.txt <<'SCRIPT'
mountbig demo.big, demo
-a data/team1.txt, files\team1.txt, demo
-ar team2.txt|c, files/team2.txt, demo
SCRIPT
kovra -createbig demo.big >script.out 2>&1 && kovra install.txt >>script.out 2>&1 && kovra -l demo.big list.txt >>script.out 2>&1
check "a small script runs with the installed kovra" \
  bash -c 'grep -q "data/team1.txt" list.txt && grep -q "team2.txt" list.txt || { cat script.out; exit 1; }'
check "the demo runs with the installed kovra" \
  bash -c 'bash /usr/share/doc/kovra/examples/demo.sh >demo.out 2>&1 || { tail -20 demo.out; exit 1; }'
# The library comes from its installed place (it shows no window without a
# display, but it is loaded).
LD_DEBUG=files kovra -info -showprogress >/dev/null 2>ld.out
check "the installed kovra loads the progress library from /usr/lib/kovra" \
  grep -q "file=/usr/bin/../lib/kovra/libqvspbar.so\|file=/usr/lib/kovra/libqvspbar.so" ld.out

end_checks Packages
