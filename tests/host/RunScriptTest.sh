#!/usr/bin/env bash
# scripts/run as people use it, with the build's game and devserver (QUILLET_RUN_BUILD_DIR), each
# case on a fresh data folder:
#   - without a display: the screenshot, and the printed lines for more screenshots work as
#     printed, pasted into a shell;
#   - two games started together share one devserver, which outlives the first game, stops after
#     the last, and never has the request key or IV on its command line;
#   - a stale record of a devserver that is gone is ignored;
#   - a devserver kept with --serve is not used by a run with another request key, and --stop
#     stops it.
#   RunScriptTest.sh <source dir> <build dir> <request key> <request IV>
set -uo pipefail

source_dir=$1 build_dir=$2 key=$3 iv=$4
work=$(mktemp -d /tmp/quillet-run-test-XXXXXX)
cleanup() {  # a devserver a failed case left behind, by the pid its record names
  for r in "$work"/*/data/quillet/devserver.run; do
    [ -f "$r" ] && kill -TERM "$(sed -nE 's/.* pid=([0-9]+) .*/\1/p' "$r")" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

export QUILLET_RUN_BUILD_DIR=$build_dir SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER QUILLET_WEB_API QUILLET_MATCH_SERVER QUILLET_REQUEST_KEY QUILLET_REQUEST_IV
# Under AddressSanitizer the GL driver SDL loads for a window leaks at exit (see the desktop tests).
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
run_script() { bash "$source_dir/scripts/run" "$@"; }

fresh() {  # fresh <name>: a new data folder and working folder
  export XDG_DATA_HOME=$work/$1/data
  mkdir -p "$XDG_DATA_HOME" "$work/$1/cwd"
  data=$XDG_DATA_HOME/quillet
  cd "$work/$1/cwd" || exit 1
}

record_pid() { sed -nE 's/^web=[0-9]+ match=[0-9]+ pid=([0-9]+) .*/\1/p' "$data/devserver.run" 2>/dev/null; }
devserver_of() {  # the pids of devservers keeping this data folder's state file
  pgrep -f -- "--state $data/devserver-state.json" || true
}

# --- no display: the screenshot and the printed lines ---
fresh headless
out=$(run_script 2>&1)
[ $? -eq 0 ] || fail "headless run: $out"
[ -s "$build_dir/quillet-screenshot.png" ] || fail "no screenshot after a headless run"
[ -z "$(devserver_of)" ] || fail "the devserver outlived a headless run"
lines=$(printf '%s\n' "$out" | sed -n '/For more screenshots/,/Add --input/p' | sed '1d;$d' | sed 's/^ *//')
[ "$(printf '%s\n' "$lines" | wc -l)" -eq 3 ] || fail "expected three lines to paste, got: $lines"
pasted=$(bash -c "set -e; $lines" 2>&1) || fail "the printed lines failed: $pasted"
[ -s shot.png ] || fail "the printed lines made no shot.png: $pasted"
[ -z "$(devserver_of)" ] || fail "the printed --stop left the devserver running"

# --- two games at once share one devserver ---
fresh shared
export SDL_VIDEODRIVER=offscreen QUILLET_REQUEST_KEY=$key QUILLET_REQUEST_IV=$iv
run_script --seconds 2 >first.out 2>&1 &
first=$!
sleep 0.3
run_script --seconds 4 >second.out 2>&1 &
second=$!
sleep 1.2
pid=$(record_pid)
[ -n "$pid" ] || fail "no devserver recorded while two games play"
if [ -n "$pid" ]; then
  [ "$(devserver_of)" = "$pid" ] || fail "expected one devserver ($pid), found: $(devserver_of)"
  cmdline=$(tr '\0' ' ' <"/proc/$pid/cmdline")
  [[ "$cmdline" != *"$key"* && "$cmdline" != *"$iv"* && "$cmdline" != *--key* && "$cmdline" != *--iv* ]] ||
    fail "the request key or IV is on the devserver's command line: $cmdline"
  tr '\0' '\n' <"/proc/$pid/environ" | grep -qx "QUILLET_REQUEST_KEY=$key" ||
    fail "the devserver's environment lacks the request key"
fi
wait "$first" || fail "the first game failed: $(cat first.out)"
sleep 0.5
[ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && fail "the devserver stopped with the first game while the second plays"
wait "$second" || fail "the second game failed: $(cat second.out)"
grep -q "using the devserver already running" second.out || fail "the second game did not reuse the devserver: $(cat second.out)"
[ -z "$(devserver_of)" ] || fail "the devserver outlived the last game"
[ ! -e "$data/devserver.run" ] || fail "the record outlived the devserver"
grep -q "call startJAVAReady" "$data/quillet.log" || fail "the game did not start against the shared devserver"
unset SDL_VIDEODRIVER QUILLET_REQUEST_KEY QUILLET_REQUEST_IV

# --- a stale record is ignored ---
fresh stale
mkdir -p "$data"
sleep 0 & gone=$!
wait "$gone"
echo "web=1 match=2 pid=$gone keep=0 key=0123456789abcdef" >"$data/devserver.run"
out=$(run_script 2>&1) || fail "a run with a stale record failed: $out"
[[ "$out" == *"run: devserver on 127.0.0.1"* ]] || fail "a run with a stale record did not start its own devserver: $out"

# --- --serve keeps it; another key does not use it; --stop stops it ---
fresh serve
env_lines=$(run_script --serve 2>serve.err) || fail "--serve failed: $(cat serve.err)"
[[ "$env_lines" =~ ^export\ QUILLET_WEB_API=http://127.0.0.1:[0-9]+\ QUILLET_MATCH_SERVER=127.0.0.1:[0-9]+$ ]] ||
  fail "--serve printed more than the environment: $env_lines"
pid=$(record_pid)
[ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || fail "--serve left no devserver running"
again=$(run_script --serve 2>/dev/null) || fail "a second --serve failed"
[ "$again" = "$env_lines" ] || fail "a second --serve started another devserver: $again"
out=$(QUILLET_REQUEST_KEY=AnotherKey123456 QUILLET_REQUEST_IV=$iv run_script 2>&1)
[ $? -ne 0 ] && [[ "$out" == *"another request key"* ]] || fail "a run with another key used the kept devserver: $out"
kill -0 "$pid" 2>/dev/null || fail "a refused run stopped the kept devserver"
out=$(run_script --stop 2>&1)
[[ "$out" == "run: stopped the devserver (pid $pid)" ]] || fail "--stop said: $out"
[ -z "$(devserver_of)" ] || fail "--stop left the devserver running"
out=$(run_script --stop 2>&1)
[[ "$out" == "run: no devserver is running for $data" ]] || fail "a second --stop said: $out"

[ "$failures" -eq 0 ] && echo "run script: all cases passed"
exit $((failures > 0))
