# Sourced by the shell checks (tests/windows/run_under_wine.sh,
# tests/packages/check_packages.sh).
#   check <description> <command...>  runs the command; says "ok" or "FAIL"
#                                     and counts the failures in `failures`
#   end_checks <what>                 the summary; exit code 1 after a failure
#   find_wine                         sets `wine` to Wine's 64-bit loader, or
#                                     to "" when Wine is not installed
failures=0
check() {
  local what="$1"
  shift
  if "$@"; then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    failures=$((failures + 1))
  fi
}

end_checks() {
  echo
  if [ "$failures" -eq 0 ]; then
    echo "$1: every check passed."
  else
    echo "$1: $failures check(s) failed."
    exit 1
  fi
}

find_wine() {
  local candidate
  wine=""
  for candidate in wine64 /usr/lib/wine/wine64 wine; do
    if command -v "$candidate" >/dev/null; then
      wine="$candidate"
      return
    fi
  done
}
