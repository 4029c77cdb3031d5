#!/usr/bin/env bash
# The demo: builds a small BIG archive from made-up files and works on it with
# kovra's single operations, then runs a script. Everything happens in a
# scratch folder that is removed afterwards; no game is needed.
set -uo pipefail
kovra="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
examples="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

run() {
  echo
  echo "\$ kovra $*"
  "$kovra" "$@" | grep -v -e '^$' -e '^Kovra has finished' -e '^Keep a copy' -e '^----'
  echo "(exit code ${PIPESTATUS[0]})"
}

mkdir -p files
for i in 1 2 3; do
  for n in $(seq 1 400); do echo "player $n of team $i: pace $((n % 90)), shooting $((n * i % 99))"; done > "files/team$i.txt"
done
printf 'chunk' > files/raw.bin

run -info
run -createbig demo.big "files/team*.txt"
run -l demo.big
run -makebh demo.big
echo "demo.bh: $(stat -c %s demo.bh) bytes"
run -compress "files/team*.txt"
ls -l files
run -decompress "files/*"
run -depackbig demo.big unpacked -create_paths
ls -l unpacked
cmp files/team2.txt unpacked/team2.txt && echo "unpacked team2.txt is identical to the original"
run -makeover demo.big
run "$examples/scripts/control_flow.txt"
