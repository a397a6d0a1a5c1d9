#!/usr/bin/env bash
# Installs what building and running the game needs and is missing, builds the game and
# starts it. JOBS=N builds N at a time (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh game
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "${JOBS:-$(nproc)}" --target kestrova
exec ./build/kestrova "$@"
