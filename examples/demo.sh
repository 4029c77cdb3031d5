#!/usr/bin/env bash
# The demo: builds a small BIG archive from made-up files, works on it with
# kovra's single operations and runs a script; then shows a few mistakes that
# kovra refuses on purpose. Everything happens in a scratch folder that is
# removed afterwards; no game is needed.
#
# Usage: examples/demo.sh [<path of the kovra program>]
# (without one: the kovra on the PATH, as a package installs it).
# Ends with exit code 0 when every step went as shown.
#
# To add a step: a `step` heading, then `run` for a run meant to succeed or
# `refused` for one meant to be refused (exit code 1).
set -uo pipefail
program="${1:-$(command -v kovra)}"
kovra="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
examples="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

surprises=0

step() {
  echo
  echo "== $*"
}

# Shows one run of kovra and its exit code, without the banner (four lines),
# the empty lines, the time of the run and the closing lines.
show() {
  echo
  echo "\$ kovra $*"
  "$kovra" "$@" | tr -d '\r' | sed -e '1,4d' |
    grep -v -e '^$' -e '^Statisics' -e '^EXECUTION TIME' -e '^\[' -e '^Kovra has finished' -e '^Keep a copy' -e '^----'
  code=${PIPESTATUS[0]}
  echo "(exit code $code)"
}

run() {
  show "$@"
  if [ "$code" -ne 0 ]; then
    echo "!! this run was meant to succeed"
    surprises=$((surprises + 1))
  fi
}

refused() {
  show "$@"
  if [ "$code" -ne 1 ]; then
    echo "!! this run was meant to be refused"
    surprises=$((surprises + 1))
  fi
}

mkdir -p files
for i in 1 2 3; do
  for n in $(seq 1 400); do echo "player $n of team $i: pace $((n % 90)), shooting $((n * i % 99))"; done > "files/team$i.txt"
done
printf 'chunk' > files/raw.bin

step "The games kovra knows and the variables a script can use"
run -info

step "An archive from three files, its listing and its .bh index"
run -createbig demo.big "files/team*.txt"
run -l demo.big
run -makebh demo.big
echo "demo.bh: $(stat -c %s demo.bh) bytes"

step "RefPack compression of files in place, and back"
run -compress "files/team*.txt"
ls -l files
run -decompress "files/team*.txt"
cmp -s files/team1.txt <(for n in $(seq 1 400); do echo "player $n of team 1: pace $((n % 90)), shooting $((n * 1 % 99))"; done) &&
  echo "team1.txt is back as it was"

step "Every file of the archive unpacked into a folder"
mkdir -p unpacked
run -depackbig demo.big unpacked -create_paths
ls -l unpacked
cmp files/team2.txt unpacked/team2.txt && echo "unpacked team2.txt is identical to the original"

step "The archive rewritten without gaps"
run -makeover demo.big

step "A game folder made from the files: fifa.fat, zdata_01.big and its .bh"
mkdir -p game
run -createfs game "files/team*.txt"
ls game

step "A mod installed by a script: the archives change, the FAT and .bh files follow"
mkdir -p mod backup
for n in $(seq 1 200); do echo "kit colour $((n % 7)) stripe $((n % 3))"; done > mod/kit_01.bin
echo "team 2, new season" > mod/team2.txt
printf 'logo' > mod/logo.bin
cat "$examples/scripts/install_mod.txt"
echo "(first a preview: what the script would do, with nothing changed)"
run "$examples/scripts/install_mod.txt" -preview
run "$examples/scripts/install_mod.txt"
echo "backup/team1.txt: $(stat -c %s backup/team1.txt) bytes, as stored in the archive (RefPack-compressed)"

step "The game folder listed against its FAT, checked, repaired and unpacked"
run -l game
run -ld game
run -fix game
mkdir -p unpacked_game
run -depackfs game unpacked_game
ls unpacked_game

step "The mod taken back: the folder's history, and the undo of its latest run"
run -history game
run -undo game
run -l game

step "Two mods at once: which run changed each entry, the first taken out while the second stays, the folder checked"
mkdir -p mod2
echo "team 1, second mod" > mod2/team1.txt
for n in $(seq 1 200); do echo "away kit colour $((n % 5)) stripe $((n % 4))"; done > mod2/kit_02.bin
cat "$examples/scripts/second_mod.txt"
echo "(the first mod installed again, then the second)"
run "$examples/scripts/install_mod.txt"
run "$examples/scripts/second_mod.txt"
run -owners game
echo "(run 3 is the first mod: out it goes, entry by entry, while the second mod stays)"
run -uninstall game 3
run -history game
run -verify game

step "A script with variables, conditions and jumps"
run "$examples/scripts/control_flow.txt"

step "Refused on purpose: each of these mistakes is reported and the run ends with exit code 1"
echo "(raw.bin was never compressed, so no codec can unpack it)"
refused -decompress files/raw.bin
echo "(there is no archive of that name)"
refused -makeover missing.big
echo "(operation names are case-sensitive: -L is not -l)"
refused -L demo.big
echo "(a byte added by hand to an archive that a kept run wrote: the undo names it and changes nothing)"
printf 'x' >> game/zdata_01.big
refused -undo game

echo
if [ "$surprises" -eq 0 ]; then
  echo "Demo finished: every step went as shown."
else
  echo "Demo finished: $surprises step(s) did not go as shown."
  exit 1
fi
