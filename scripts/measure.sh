#!/usr/bin/env bash
# What the game costs a player's machine, side by side with the floor (bench/Floor.cpp: the
# least a program can do that shows a 500x330 frame 20 times a second). Both run on a private
# Xvfb display at the same time; for each interval the script prints processor use in percent
# of one core, resident memory now and at its peak, and the game's ratios to the floor. Then
# the benchmark's heavy tick against a clear and copy of one frame.
#
#   scripts/measure.sh [build folder]       (default: build, configured with -DKESTROVA_BENCH=ON)
#   MEASURE_SECONDS=20 scripts/measure.sh   (length of each interval, default 20)
#   GAME=/path/to/kestrova scripts/measure.sh   (another build of the game, e.g. an older one)
#
# Figures are only comparable on an otherwise idle machine: the load average is printed with
# them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
game=${GAME:-$build/kestrova}
floor=$build/kestrova_floor
bench=$build/kestrova_bench
seconds=${MEASURE_SECONDS:-20}
caption="Kestrova Version 2.1"

for program in "$game" "$floor" "$bench"; do
  if [ ! -x "$program" ]; then
    echo "measure: $program is missing; build with -DKESTROVA_BENCH=ON" >&2
    exit 1
  fi
done
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "measure: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

tmp=$(mktemp -d)
xvfb_pid=""
floor_pid=""
game_pid=""
stop() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  stop "$game_pid"
  stop "$floor_pid"
  stop "$xvfb_pid"
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$tmp/display" ] || { echo "measure: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

# The window of a process, by its exact title; waits up to 10 s for it.
window_of() {
  timeout 10 xdotool search --sync --onlyvisible --pid "$1" --name "^$2\$" | head -n1
}

start_game() {  # audio driver
  stop "$game_pid"
  SDL_AUDIODRIVER=$1 "$game" >"$tmp/game.log" 2>&1 &
  game_pid=$!
  game_window=$(window_of "$game_pid" "$caption") || { echo "measure: the game shows no window" >&2; cat "$tmp/game.log" >&2; exit 1; }
}

# Processor time of a process (all its threads) in clock ticks.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat")
  stat=${stat##*) }  # past the command name, which may hold spaces
  set -- $stat
  echo $(( ${12} + ${13} ))
}
memory_kb() {  # pid field
  awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status"
}
hz=$(getconf CLK_TCK)

printf '%-34s %8s %8s %6s   %9s %9s %9s %6s\n' "interval (${seconds} s)" "game %" "floor %" "ratio" \
  "game RSS" "peak" "floor RSS" "ratio"
# Measures game and floor over the same interval and prints one line.
measure() {  # label [seconds]
  local g0 f0 g1 f1 t0 t1
  t0=$(date +%s.%N); g0=$(cpu_ticks "$game_pid"); f0=$(cpu_ticks "$floor_pid")
  sleep "${2:-$seconds}"
  t1=$(date +%s.%N); g1=$(cpu_ticks "$game_pid"); f1=$(cpu_ticks "$floor_pid")
  awk -v label="$1" -v t="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" -v hz="$hz" \
      -v g=$((g1 - g0)) -v f=$((f1 - f0)) \
      -v grss="$(memory_kb "$game_pid" VmRSS)" -v ghwm="$(memory_kb "$game_pid" VmHWM)" \
      -v frss="$(memory_kb "$floor_pid" VmRSS)" 'BEGIN {
    gp = 100 * g / hz / t; fp = 100 * f / hz / t
    printf "%-34s %8.2f %8.2f %6s   %6.1f MB %6.1f MB %6.1f MB %5.1fx\n", label, gp, fp,
      (fp > 0 ? sprintf("%5.1fx", gp / fp) : "-"), grss / 1024, ghwm / 1024, frss / 1024, grss / frss
  }'
}

# Holds Z in the game's window (the key auto-repeats as on a keyboard), starting a game,
# and measures the take-off: the first seconds, which hold the tune's one-time render.
hold_z() {
  xdotool windowfocus --sync "$game_window"
  xdotool keydown z
  measure "  take-off, its first 4 s" 4
}
release_z() {
  xdotool keyup z
  if ! kill -0 "$game_pid" 2>/dev/null; then
    echo "measure: the game ended during the interval" >&2; cat "$tmp/game.log" >&2; exit 1
  fi
  if xdotool search --name '^GameOver$' >/dev/null 2>&1; then
    echo "  (the player was lost during that interval: its figure is partly the game-over window)"
  fi
}

echo "load average before: $(cat /proc/loadavg)"
"$floor" >"$tmp/floor.log" 2>&1 &
floor_pid=$!
window_of "$floor_pid" "Kestrova floor" >/dev/null || { echo "measure: the floor shows no window" >&2; exit 1; }

start_game dummy
sleep 2
measure "title screen, audio device"
hold_z
measure "playing, Z held, tune (dummy audio)"
release_z

# A driver that does not exist: no audio device opens and the game plays silently.
start_game none
sleep 1
hold_z
measure "playing, Z held, no audio device"
release_z
# The same game going on with no key held: the drawing and the game's rules alone.
measure "playing, no key, no audio device"
if xdotool search --name '^GameOver$' >/dev/null 2>&1; then
  echo "  (the player was lost during that interval: its figure is partly the game-over window)"
fi
stop "$game_pid"; game_pid=""
stop "$floor_pid"; floor_pid=""
echo "load average after:  $(cat /proc/loadavg)"

# The benchmark reads the data files from the build folder.
(cd "$build" && ./kestrova_bench --benchmark_min_time=2 2>/dev/null) | tee "$tmp/bench.txt" | grep '^BM_'
awk '$1 == "BM_TickAtHeavyLoad" { tick = $4 } $1 == "BM_ClearAndCopyFrame" { frame = $4 }
  END { if (frame > 0) printf "heavy tick / clear and copy of one frame: %.1fx\n", tick / frame }' "$tmp/bench.txt"
