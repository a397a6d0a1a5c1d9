#!/usr/bin/env bash
# Guards the seams mechanically: only the real backend (and the glyph renderer) may see
# SDL, and the game reads time and chance only through its platform calls.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

sdl=$(grep -rlE '#include *[<"]SDL' src | grep -vE '^src/platform/sdl/|^src/platform/gdi/GdiText\.cpp$' || true)
if [ -n "$sdl" ]; then
  echo "SDL headers outside src/platform/sdl:"; echo "$sdl"; status=1
fi

clock=$(grep -rnE '\b(std::)?(rand|srand|time|clock)\(|<chrono>|<random>|<ctime>' \
  src/game src/screens src/entities src/surfaces || true)
if [ -n "$clock" ]; then
  echo "Game code reading time or chance past the platform:"; echo "$clock"; status=1
fi
# The platform's subsystems build on one another in this order, the seam (Backend.h) between
# drawing and sound: a folder includes only its own and those before it, so no circle forms.
# The two backends come last and never include each other.
layers=(runtime gdi Backend.h sound forms "sdl headless")
for ((i = 0; i < ${#layers[@]}; i++)); do
  for here in ${layers[i]}; do
    [ -d "src/platform/$here" ] || continue
    allowed="$here"
    for ((j = 0; j < i; j++)); do allowed="$allowed ${layers[j]}"; done
    pattern=$(echo "$allowed" | tr ' ' '\n' | sed 's/\./\\./; s/$/[\/"]/' | paste -sd'|')
    upward=$(grep -rnE '#include "platform/' "src/platform/$here" | grep -vE "#include \"platform/($pattern)" || true)
    if [ -n "$upward" ]; then
      echo "src/platform/$here includes a subsystem built on it:"; echo "$upward"; status=1
    fi
  done
done
exit $status
