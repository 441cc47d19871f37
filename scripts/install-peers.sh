#!/usr/bin/env bash
# Installs the tools the whole-process benchmark compares with (and that
# tests/data/peers/make-peer-files.sh uses). The tests never need them.
set -euo pipefail
need=()
for p in ffmpeg imagemagick graphicsmagick openimageio-tools python3-openimageio hyperfine time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
[ ${#need[@]} -eq 0 ] && exit 0
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${need[@]}"
