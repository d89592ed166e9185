#!/usr/bin/env bash
# CPU of the game's window on the title screen, against a bare SDL window of the same size that
# presents a cleared frame 60 times a second (bench_bare_window), both running over the same
# seconds under one X display (Xvfb when there is none). For each: the CPU share (user + system
# time over wall time, from /proc/PID/stat, in percent of one core) and the thread count, then the
# ratio. Both run muted, so that only the window and the game's work are compared.
#
#   bench/title_cpu.sh [BUILD_DIR] [SECONDS]     (default build, 10 s measured after 6 s)
# Needs the build's quillet, quillet-devserver and bench_bare_window, and xvfb-run without a display.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
warmup=6

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$build" "$seconds"
fi

game=$build/host/desktop/quillet
server=$build/devserver/quillet-devserver
bare=$build/bench/host/bench_bare_window
for p in "$game" "$server" "$bare"; do
  [ -x "$p" ] || { echo "title_cpu: missing $p (build the targets quillet, quillet-devserver and bench_bare_window)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quillet-title-cpu-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$server" --web-port 0 --match-port 0 >"$work/ready" 2>"$work/devserver.log" &
pids+=($!)
for _ in $(seq 100); do
  grep -q '^ready' "$work/ready" 2>/dev/null && break
  sleep 0.05
done
[[ "$(cat "$work/ready")" =~ web=([0-9]+)\ match=([0-9]+) ]] || { echo "title_cpu: the devserver did not start" >&2; exit 1; }
export QUILLET_WEB_API="http://127.0.0.1:${BASH_REMATCH[1]}" QUILLET_MATCH_SERVER="127.0.0.1:${BASH_REMATCH[2]}"

"$game" --writable "$work/writable" --window 540x960 --mute >"$work/game.out" 2>"$work/game.err" &
game_pid=$!
pids+=("$game_pid")
"$bare" --window 540x960 >"$work/bare.out" 2>&1 &
bare_pid=$!
pids+=("$bare_pid")

sleep "$warmup"
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
threads() { awk '/^Threads:/ {print $2}' "/proc/$1/status"; }
for pid in "$game_pid" "$bare_pid"; do
  kill -0 "$pid" 2>/dev/null || { echo "title_cpu: a window did not stay up; see $work" >&2; trap - EXIT; exit 1; }
done
grep -q "device identity asked" "$work/game.out" || echo "title_cpu: note: the game has not reached the title" >&2
t0=$(date +%s.%N) g0=$(ticks "$game_pid") b0=$(ticks "$bare_pid")
sleep "$seconds"
t1=$(date +%s.%N) g1=$(ticks "$game_pid") b1=$(ticks "$bare_pid")
gt=$(threads "$game_pid") bt=$(threads "$bare_pid")

awk -v t0="$t0" -v t1="$t1" -v g="$((g1 - g0))" -v b="$((b1 - b0))" -v hz="$(getconf CLK_TCK)" \
    -v gt="$gt" -v bt="$bt" 'BEGIN {
  wall = t1 - t0
  gc = 100 * g / hz / wall
  bc = 100 * b / hz / wall
  printf "over %.1f s of wall time, 540x960, display %s\n", wall, ENVIRON["DISPLAY"]
  printf "  game on the title   CPU %6.1f%% of a core   %3d threads\n", gc, gt
  printf "  bare SDL window     CPU %6.1f%% of a core   %3d threads\n", bc, bt
  if (bc > 0) printf "  ratio game / bare   %.1fx\n", gc / bc
}'
