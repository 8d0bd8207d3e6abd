#!/bin/bash
# Runs a benchmark as an operator runs the terminal: as the unprivileged user nobody, with a
# desktop session's file limits, offscreen or on a real window (a fresh Xvfb with openbox).
# Meant to run inside a private network namespace (scripts/in-netns).
# Usage: bench/as-operator.sh offscreen|xcb PROGRAM [ARG...]
set -uo pipefail

display_kind=${1:?usage: bench/as-operator.sh offscreen|xcb PROGRAM [ARG...]}
shift
user=65534
run_as=(setpriv --reuid=$user --regid=$user --clear-groups)
if [ "$(id -u)" -ne 0 ]; then
  run_as=()  # already a normal user
fi

home=$(mktemp -d /tmp/zarvio-bench-home.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/runtime"
chmod 700 "$home/runtime"
[ ${#run_as[@]} -eq 0 ] || chown -R $user:$user "$home"

if ! "${run_as[@]}" test -x "$1"; then
  echo "PROBLEM: $1 is missing or not executable by uid $user (check the build directory's permissions)"
  exit 1
fi

env_vars=(HOME="$home" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM="$display_kind")
if [ "$display_kind" = xcb ]; then
  display=
  for n in $(seq 90 190); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
  done
  [ -n "$display" ] || { echo "PROBLEM: no free X display"; exit 1; }
  Xvfb "$display" -nolisten tcp -screen 0 1280x1024x24 >"$home/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.05
  done
  env_vars+=(DISPLAY="$display")
  # The desktop's window manager, as the operator's own program.
  "${run_as[@]}" env "${env_vars[@]}" openbox >"$home/openbox.log" 2>&1 &
  pids+=($!)
  sleep 0.5
fi

# A desktop session: a soft limit of 1,024 descriptors under a high hard one.
ulimit -Hn 524288 2>/dev/null || true
ulimit -Sn 1024
"${run_as[@]}" env "${env_vars[@]}" "$@"
