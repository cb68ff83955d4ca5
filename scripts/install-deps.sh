#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need; does nothing
# when all are present.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang pkg-config ccache
    libsdl2-dev libepoxy-dev libopenal-dev libogg-dev libvorbis-dev zlib1g-dev
    libstb-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
    libgtest-dev libbenchmark-dev libglm-dev libassimp-dev assimp-testmodels libbullet-dev
    xvfb xauth libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
