#!/usr/bin/env bash
# Installs the missing Debian packages (as root or through sudo), then configures and builds
# a preset. Idempotent: does nothing it does not need to. PJ_JOBS sets the build jobs.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset="${1:-release}"

mapfile -t wanted < <(grep -v '^#' "$root/scripts/packages.txt" | tr ' ' '\n' | sed '/^$/d')
missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo="sudo"
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cd "$root"
extra=()
[ "${PJ_WERROR:-OFF}" = "ON" ] && extra+=(-DPJ_WERROR=ON)
if [ ! -f "build/$preset/build.ninja" ] || ((${#extra[@]})); then
  cmake --preset "$preset" "${extra[@]}" >/dev/null
fi
cmake --build "build/$preset" -j"${PJ_JOBS:-$(nproc)}"
