#!/usr/bin/env bash
# Installs what building and running the game needs and is missing, builds the game and
# starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh game
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target kestrova
exec ./build/kestrova "$@"
