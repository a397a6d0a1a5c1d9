#!/usr/bin/env bash
# Installs the Debian packages this project needs, and only those that are missing.
#   install-deps.sh game   what building and running the game needs (scripts/play.sh)
#   install-deps.sh        that and what the tests, benchmarks, fuzzing and the asset
#                          generator need (scripts/test.sh)
# Runs as root, or through sudo when it is not root.
set -euo pipefail

game=(
  # building: the compiler, make (cmake only recommends it) and the libraries' headers
  g++ make cmake pkg-config
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libfluidsynth-dev libfontconfig1-dev libx11-dev
  # running: the soundfont the music plays with, the font lookup's tools and cache, and a
  # font with the Japanese characters of the score line
  timgm6mb-soundfont fontconfig fonts-ipafont-gothic
)
tests=(
  libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets
  clang-14 libclang-rt-14-dev
  # a second Japanese font, for the tests of the font lookup without IPA Gothic
  fonts-vlgothic
  # running and checking the game without a screen or speakers
  xvfb xfonts-base xdotool imagemagick sox x11-utils x11-xserver-utils
  # checking the installed desktop entry
  desktop-file-utils
  # the asset generator
  python3 python3-pil fonts-dejavu-core
)

case "${1:-all}" in
  game) packages=("${game[@]}") ;;
  all) packages=("${game[@]}" "${tests[@]}") ;;
  *) echo "usage: install-deps.sh [game]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
