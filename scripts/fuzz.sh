#!/usr/bin/env bash
# Runs every fuzz target of a build for a bounded time, each from a copy of its seed
# corpus (fuzz/corpus/<name without fuzz_>/). Usage: fuzz.sh <build dir> <seconds>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: fuzz.sh <build dir> <seconds>}
seconds=${2:?usage: fuzz.sh <build dir> <seconds>}

targets=()
for t in "$build"/fuzz_*; do
  [ -f "$t" ] && [ -x "$t" ] && targets+=("$t")
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/fuzz-artifacts"
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="$work/${name#fuzz_}"
  mkdir -p "$corpus"
  if [ -d "fuzz/corpus/${name#fuzz_}" ]; then
    cp -r "fuzz/corpus/${name#fuzz_}/." "$corpus/"
  fi
  echo "== $name for ${seconds}s"
  "$t" "$corpus" -max_total_time="$seconds" -malloc_limit_mb=512 -rss_limit_mb=2048 \
    -artifact_prefix="$build/fuzz-artifacts/$name-" -print_final_stats=1
done
