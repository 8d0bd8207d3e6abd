#!/bin/bash
# Runs a command as an operator runs the terminal (scripts/as-operator: an unprivileged user,
# a desktop's file limit), offscreen or on a real window: a fresh Xvfb of its own with
# openbox, the desktop's window manager. Meant to run inside a private network namespace
# (scripts/in-netns).
# Usage: bench/on-display.sh offscreen|xcb PROGRAM [ARG...]
set -uo pipefail

kind=${1:?usage: bench/on-display.sh offscreen|xcb PROGRAM [ARG...]}
shift
as_operator=$(cd "$(dirname "$0")/../scripts" && pwd)/as-operator

if ! "$as_operator" test -x "$1"; then
  echo "PROBLEM: $1 is missing or not executable by the operator's user (check the build" \
    "directory's permissions)"
  exit 1
fi

pids=()
window_manager=
logs=$(mktemp -d)
# The display goes first: the window manager then ends by itself, and its operator's home
# folder with it.
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  if [ -n "$window_manager" ]; then
    for _ in $(seq 40); do kill -0 "$window_manager" 2>/dev/null || break; sleep 0.05; done
    kill "$window_manager" 2>/dev/null
  fi
  wait 2>/dev/null
  rm -rf "$logs"
}
trap cleanup EXIT

display_env=(QT_QPA_PLATFORM="$kind")
if [ "$kind" = xcb ]; then
  # The first free display number; another run may take it at the same moment.
  display=
  for n in $(seq 90 190); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb ":$n" -nolisten tcp -screen 0 1280x1024x24 >"$logs/xvfb" 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      pids+=("$xvfb")
      display=:$n
      break
    fi
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  done
  [ -n "$display" ] || { echo "PROBLEM: no X display could be started"; exit 1; }
  # The benchmarks count the X server's work beside the programs that made it.
  display_env+=(DISPLAY="$display" BENCH_X_SERVER="$xvfb")
  "$as_operator" env "${display_env[@]}" openbox >"$logs/openbox" 2>&1 &
  window_manager=$!
  sleep 0.5
fi

"$as_operator" env "${display_env[@]}" "$@"
