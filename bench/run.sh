#!/bin/bash
# Runs every benchmark of a build, each in a private network of its own, then prints
# all their figures as one table. Usage: bench/run.sh BUILD_DIR [BENCHMARK...]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: bench/run.sh BUILD_DIR [BENCHMARK...]}
shift
benches=("$@")
[ ${#benches[@]} -gt 0 ] || benches=(bench_udp_flood bench_udp_rates bench_tcp_stream bench_tcp_clients bench_idle_clients bench_send)

figures=$(mktemp)
trap 'rm -f "$figures"' EXIT
status=0
for bench in "${benches[@]}"; do
  program="$build/bench/$bench"
  echo "==== $bench"
  if [ ! -x "$program" ]; then
    echo "$program is not built" >&2
    status=1
    continue
  fi
  # Each one stops by itself; the timeout only guards against a hang.
  timeout 600 "$here/../scripts/in-netns" "$program" | tee -a "$figures"
  code=${PIPESTATUS[0]}
  [ "$code" -eq 0 ] || { echo "$bench exited with $code"; status=1; }
done

echo
echo "==== all figures"
echo
printf '| %-58s | %14s | %-12s |\n' figure value unit
printf '| :%s | %s: | :%s |\n' "$(printf -- '-%.0s' {1..57})" "$(printf -- '-%.0s' {1..13})" \
  "$(printf -- '-%.0s' {1..11})"
grep -E '^[a-z_]+\.[a-z0-9_.]+: ' "$figures" |
  while IFS= read -r line; do
    name=${line%%: *}
    rest=${line#*: }
    printf '| %-58s | %14s | %-12s |\n' "$name" "${rest%% *}" "${rest#* }"
  done
grep -E '^(target|PROBLEM)' "$figures" | sed 's/^/  /'
exit $status
