#!/usr/bin/env bash
# Guards the seams mechanically: only the real backend (and the glyph renderer) may see
# SDL, and the game reads time and chance only through its platform calls.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

sdl=$(grep -rlE '#include *[<"]SDL' src | grep -vE '^src/platform/sdl/|^src/platform/GdiText\.cpp$' || true)
if [ -n "$sdl" ]; then
  echo "SDL headers outside src/platform/sdl:"; echo "$sdl"; status=1
fi

clock=$(grep -rnE '\b(std::)?(rand|srand|time|clock)\(|<chrono>|<random>|<ctime>' \
  src/game src/screens src/entities src/surfaces || true)
if [ -n "$clock" ]; then
  echo "Game code reading time or chance past the platform:"; echo "$clock"; status=1
fi
exit $status
