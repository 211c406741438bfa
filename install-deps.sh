#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the data tools and the tests need.
# Idempotent: asks apt only for what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  liballegro4-dev liballeggl4-dev libloadpng4-dev libpng-dev liblua5.1-0-dev
  zlib1g-dev libfreetype-dev libgl-dev libglu1-mesa-dev libgl1-mesa-dri libglx-mesa0 libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool fonts-dejavu-core fonts-dejavu-extra imagemagick nftables
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
