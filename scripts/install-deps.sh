#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program (zenity, its file dialog) need.
# Idempotent: quick when all is there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config
  libsdl2-dev libboost-dev libogg-dev libvorbis-dev
  libfreetype-dev libfontconfig-dev libharfbuzz-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  gettext fonts-ipafont-gothic fonts-ipafont-mincho
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev ffmpeg
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  xdg-utils
  zenity
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
