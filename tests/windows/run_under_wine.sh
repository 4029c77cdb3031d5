#!/usr/bin/env bash
# The Windows build under Wine: command-line checks against the Linux build
# as the reference, then the test program (kovra_tests.exe).
#   - the usage text, the same but for the line ends (CR LF on Windows, LF
#     on Linux) and the program's name (kovra.exe, kovra), and its exit code;
#   - archives, FATs and .bh files written from the same inputs are
#     byte-identical to the Linux build's;
#   - the demo (examples/demo.sh) shows the same as with the Linux build;
#   - a registry value written with "wine reg add" is read by a script, and
#     one written by a script is seen by "wine reg query".
#
# Usage: tests/windows/run_under_wine.sh <Linux build folder> <Windows build folder>
# (scripts/build.sh and scripts/build-windows.sh make them). Each run has a
# fresh Wine prefix, removed afterwards. Ends with exit code 0
# when every check passed.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
linux_kovra="$(cd "$1" && pwd)/kovra"
windows_kovra="$(cd "$2" && pwd)/kovra.exe"
source "$root/tests/support/checks.sh"
find_wine

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
# No desktop integration or Mono/Gecko prompts in a throwaway prefix.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
cleanup() {
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The Windows program as the demo and the checks call it.
wrapper="$work/kovra-wine"
printf '#!/usr/bin/env bash\nexec %q %q "$@"\n' "$wine" "$windows_kovra" > "$wrapper"
chmod +x "$wrapper"

"$wine" wineboot --init >/dev/null 2>&1
# The server writes the registry files when it ends: wait for that, so the
# Linux build (which reads the files) sees what the Windows build sees.
wineserver -w
# One server for every run of this prefix, instead of one per program.
wineserver -p

# --- the usage text ---------------------------------------------------------
mkdir -p "$work/usage-linux" "$work/usage-windows"
(cd "$work/usage-linux" && "$linux_kovra" >out 2>err; echo $? >code)
(cd "$work/usage-windows" && "$wrapper" >out 2>err; echo $? >code)
# The Windows build ends its lines with CR LF and calls itself kovra.exe;
# the last line names each build's own log.
same_text() { tr -d '\r' | sed -E 's/kovra\.exe/kovra/g'; }
check "usage text is the Linux build's but for line ends and the program's name" \
  diff <(same_text <"$work/usage-linux/out" | grep -v '^Log: ') <(same_text <"$work/usage-windows/out" | grep -v '^Log: ')
line_ends_differ() { ! grep -q $'\r' "$1/usage-linux/out" && [ "$(grep -c $'\r$' "$1/usage-windows/out")" -gt 40 ]; }
check "the Windows build ends its lines with CR LF, the Linux build with LF" line_ends_differ "$work"
check "usage ends with exit code 1 on both" \
  bash -c '[ "$(cat "$1/usage-linux/code")" = 1 ] && [ "$(cat "$1/usage-windows/code")" = 1 ]' _ "$work"

# --- the files written --------------------------------------------------------
# The same inputs and runs in two folders; every file but the logs must match.
make_inputs() {
  mkdir -p "$1/files" "$1/mod" "$1/backup" "$1/game"
  for i in 1 2 3; do
    for n in $(seq 1 300); do echo "player $n of team $i: pace $((n % 90))"; done >"$1/files/team$i.txt"
  done
  for n in $(seq 1 200); do echo "kit colour $((n % 7)) stripe $((n % 3))"; done >"$1/mod/kit_01.bin"
  echo "team 2, new season" >"$1/mod/team2.txt"
  printf 'logo' >"$1/mod/logo.bin"
  cp "$root/examples/scripts/install_mod.txt" "$1/install_mod.txt"
}
write_files() {  # write_files <folder> <kovra>
  (
    cd "$1" || exit 1
    "$2" -createbig demo.big "files/team*.txt"
    "$2" -a demo.big mod/kit_01.bin -c
    "$2" -makebh demo.big
    "$2" -createfs game "files/team*.txt"
    "$2" install_mod.txt
    "$2" -fix game
    cp demo.big packed.big
    "$2" -compress packed.big
  ) >"$1.out" 2>&1
}
make_inputs "$work/files-linux"
make_inputs "$work/files-windows"
write_files "$work/files-linux" "$linux_kovra"
write_files "$work/files-windows" "$wrapper"
# The history of runs holds the time of each run and the random names under
# which old versions were set aside: only its records are compared, by number.
compared_files() { (cd "$1" && find . -path '*/~kovra-history' -prune -o -type f ! -name '*.log' -print | sort); }
history_records() { (cd "$1" && find . -path '*/~kovra-history/*' -type d -prune -print | sort); }
same_files() {
  local a="$1" b="$2" name listed=0
  diff <(compared_files "$a") <(compared_files "$b") || return 1
  diff <(history_records "$a") <(history_records "$b") || return 1
  while read -r name; do
    listed=$((listed + 1))
    cmp "$a/$name" "$b/$name" || return 1
  done < <(compared_files "$a")
  echo "      $listed files compared"
  [ "$listed" -gt 10 ]
}
check "archives, FAT and .bh files are byte-identical to the Linux build's" \
  same_files "$work/files-linux" "$work/files-windows"

# --- the demo -----------------------------------------------------------------
# ls -l and the history of runs show the times of the runs, which differ, and
# the size of each history record, which holds random names and the paths as
# each system spells them; each run has its own scratch folder. Windows writes paths as the system spells them
# ("Z:\tmp\..." under Wine for "/tmp/..."); they are compared in the Linux
# spelling, with LF line ends and the program called kovra. Everything else must be the same.
same_spelling() {
  same_text | sed -E 's/ [A-Z][a-z]{2} +[0-9]+ +[0-9:]{4,5} / /; s/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/<time>/g; s/history holds [0-9]+ [A-Za-z]+/history holds <size>/' |
    perl -pe 's{Z:(\\[^\s\x27]*)}{my $p = $1; $p =~ tr#\\#/#; $p}ge; s{/[^\s\x27]*/tmp\.[A-Za-z0-9]+}{<scratch>}g'
}
bash "$root/examples/demo.sh" "$linux_kovra" >"$work/demo-linux.out" 2>&1
echo $? >"$work/demo-linux.code"
bash "$root/examples/demo.sh" "$wrapper" >"$work/demo-windows.out" 2>&1
echo $? >"$work/demo-windows.code"
check "the demo ends with exit code 0" \
  bash -c '[ "$(cat "$1/demo-windows.code")" = 0 ] && [ "$(cat "$1/demo-linux.code")" = 0 ]' _ "$work"
check "the demo shows the same as with the Linux build" \
  diff <(same_spelling <"$work/demo-linux.out") <(same_spelling <"$work/demo-windows.out")

# --- the registry -----------------------------------------------------------
# After the comparisons: the Linux build reads the prefix's registry files,
# which Wine's server rewrites only now and then, so the comparisons run on a
# registry that nothing has changed yet.
# A 32-bit game's key, as its installer writes it (Wow6432Node).
"$wine" reg add 'HKLM\Software\EA Sports\FIFA 10' /v 'Install Dir' /t REG_SZ /d 'C:\Games\FIFA 10' /reg:32 /f \
  >/dev/null 2>&1
mkdir -p "$work/registry"
cat >"$work/registry/read.txt" <<'SCRIPT'
trace fifa10 folder: [$dir_fifa10$]
set $mine$, registry{HKEY_LOCAL_MACHINE:Software\EA Sports\FIFA 10:Install Dir}
trace read by a script: [$mine$]
write registry{HKEY_CURRENT_USER:Software\Kovra Check:Written}, string{from a script}
SCRIPT
(cd "$work/registry" && "$wrapper" read.txt >out 2>&1)
check "the configuration reads a value written with wine reg add" \
  grep -q 'fifa10 folder: \[C:\\Games\\FIFA 10\]' "$work/registry/out"
check "a script reads a value written with wine reg add" \
  grep -q 'read by a script: \[C:\\Games\\FIFA 10\]' "$work/registry/out"
check "wine reg query sees the value a script wrote" \
  bash -c '"$1" reg query "HKCU\Software\Kovra Check" /v Written 2>/dev/null | grep -q "from a script"' _ "$wine"

# The test program expects the registry as a fresh prefix has it.
"$wine" reg delete 'HKLM\Software\EA Sports\FIFA 10' /reg:32 /f >/dev/null 2>&1
"$wine" reg delete 'HKCU\Software\Kovra Check' /f >/dev/null 2>&1

# --- the test program -----------------------------------------------------------
# Last, as its tests may leave values in the registry.
# On a virtual X display where there is one, so that the progress window's
# tests show the window too; the server is started anew under it.
tests_exe="$(cd "$2" && pwd)/kovra_tests.exe"
tests_run=("$wine" "$tests_exe" --gtest_brief=1)
if command -v xvfb-run >/dev/null; then
  wineserver -k 2>/dev/null
  tests_run=(xvfb-run -a "${tests_run[@]}")
fi
check "the test program passes" "${tests_run[@]}"

end_checks "Windows build"
