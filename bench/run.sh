#!/bin/bash
# Runs every benchmark of a build as an operator runs the terminal (bench/on-display.sh:
# scripts/as-operator, the user nobody), each in a private network of its own, once
# offscreen and once on a real window (Xvfb), then prints all their figures as one table
# with both side by side, and the targets met or missed.
# Usage: bench/run.sh BUILD_DIR [BENCHMARK...]; BENCH_DISPLAYS="offscreen xcb" by default.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/run.sh BUILD_DIR [BENCHMARK...]}
shift
benches=("$@")
[ ${#benches[@]} -gt 0 ] || benches=(bench_udp_flood bench_udp_rates bench_tcp_stream bench_tcp_clients bench_idle_clients bench_send bench_paste bench_startup)
read -r -a displays <<<"${BENCH_DISPLAYS:-offscreen xcb}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for display in "${displays[@]}"; do
  for bench in "${benches[@]}"; do
    program="$build/bench/$bench"
    echo "==== $bench ($display)"
    if [ ! -x "$program" ]; then
      echo "$program is not built" >&2
      status=1
      continue
    fi
    # Each one stops by itself; the timeout only guards against a hang.
    timeout 900 "$here/../scripts/in-netns" "$here/on-display.sh" "$display" "$program" |
      tee -a "$work/$display"
    code=${PIPESTATUS[0]}
    [ "$code" -eq 0 ] || { echo "$bench ($display) exited with $code"; status=1; }
  done
done

echo
echo "==== all figures"
echo
# figure | one column per display | unit; a figure one display lacks shows "-".
for display in "${displays[@]}"; do
  grep -E '^[a-z_0-9]+\.[a-z0-9_.]+: ' "$work/$display" | sed "s/^/$display /" || true
done | awk -v displays="${displays[*]}" '
  BEGIN { n = split(displays, shown, " ") }
  {
    display = $1; name = $2; sub(/:$/, "", name); value = $3
    unit = ""; for (i = 4; i <= NF; ++i) unit = unit (i > 4 ? " " : "") $i
    if (!(name in units)) { order[++count] = name; units[name] = unit }
    values[name, display] = value
  }
  END {
    header = sprintf("| %-64s |", "figure")
    dashes = sprintf("%63s", ""); gsub(/ /, "-", dashes); rule = "| :" dashes " |"
    for (d = 1; d <= n; ++d) {
      label = shown[d] == "xcb" ? "real window (Xvfb)" : shown[d]
      header = header sprintf(" %22s |", label); rule = rule " ---------------------: |"
    }
    print header sprintf(" %-28s |", "unit"); print rule " :--------------------------- |"
    for (i = 1; i <= count; ++i) {
      line = sprintf("| %-64s |", order[i])
      for (d = 1; d <= n; ++d) {
        v = ((order[i], shown[d]) in values) ? values[order[i], shown[d]] : "-"
        line = line sprintf(" %22s |", v)
      }
      print line sprintf(" %-28s |", units[order[i]])
    }
  }'
echo
for display in "${displays[@]}"; do
  grep -E '^(target|PROBLEM)' "$work/$display" | sed "s/^/  [$display] /" || true
done
missed=$(cat "$work"/* 2>/dev/null | grep -c '^target MISSED' || true)
met=$(cat "$work"/* 2>/dev/null | grep -c '^target met' || true)
echo
echo "targets: $met met, $missed missed"
exit $status
