#!/usr/bin/env bash
# The demo: runs kovra in a scratch folder and shows what it printed and logged.
set -euo pipefail
kovra="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "== kovra without arguments (prints its usage)"
"$kovra" || echo "(exit code $?)"
echo "== kovra0.log"
cat kovra0.log
