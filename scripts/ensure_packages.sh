# Sourced by the setup scripts. ensure_packages [apt-get options] PACKAGE...
# installs those of the Debian packages that are missing, and nothing when
# none is (so a prepared machine needs no network).
ensure_packages() {
  local options=() missing=() p
  while [[ "${1:-}" == --* ]]; do
    options+=("$1")
    shift
  done
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${missing[@]}"
}
