#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tolvar need, when they are missing.
set -euo pipefail
packages=(g++ cmake make libsdl2-dev libgtest-dev libgmock-dev libbenchmark-dev
          xvfb xdotool x11-utils x11-apps xauth imagemagick libgif-dev giflib-tools netpbm
          python3-pil)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Please install these Debian packages first: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
