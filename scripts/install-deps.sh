#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, only when
# one of them is missing, so a prepared machine pays nothing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libboost-dev libtbb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libdeflate-dev libopenexr-dev libcli11-dev libfmt-dev libhwy-dev
  libncurses-dev libvterm-dev nlohmann-json3-dev
  clang-14 libclang-rt-14-dev
  libssl-dev slurmctld slurmd slurm-client munge
  chromium chromium-driver python3-selenium opencolorio-tools
  nodejs
  pybind11-dev python3-pybind11 python3-dev python3-numpy python3-pytest
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Some nodejs builds carry npm; Debian's own splits it off.
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

# The page's accessibility check (tests/web), from npm at the locked version.
install_test_scripts() {
  local here
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [ ! -f "$here/tests/web/node_modules/axe-core/axe.min.js" ]; then
    npm ci --prefix "$here/tests/web" --no-audit --no-fund --silent
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  install_test_scripts
  exit 0
fi

echo "installing: ${missing[*]}" >&2
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# The farm test runs its own Slurm and munge daemons; the packages' own must
# not start on install (nor fail it where there is no init system to ask).
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
  $sudo chmod 755 /usr/sbin/policy-rc.d
  trap '$sudo rm -f /usr/sbin/policy-rc.d' EXIT
fi
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_test_scripts
