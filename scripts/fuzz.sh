#!/usr/bin/env bash
# Runs every fuzz target of BUILD_DIR at once, each for SECONDS, from its seed corpus.
# New inputs go to BUILD_DIR/corpus/<name>, findings to BUILD_DIR/findings/<name>/,
# logs to BUILD_DIR/fuzz-logs/<name>.log. Prints a table; fails if any target found something.
# Usage: scripts/fuzz.sh BUILD_DIR SECONDS [NAME...]
set -euo pipefail

build=${1:?build dir}
seconds=${2:?seconds}
shift 2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -gt 0 ]; then
    names=("$@")
else
    read -r -a names < "$build/fuzz-targets.txt"
fi

pids=()
for name in "${names[@]}"; do
    mkdir -p "$build/corpus/$name" "$build/findings/$name" "$build/fuzz-logs"
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=16384 -timeout=30 \
        -print_final_stats=1 -artifact_prefix="$build/findings/$name/" \
        "$build/corpus/$name" "$source_dir/fuzz/corpus/$name" \
        > "$build/fuzz-logs/$name.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!names[@]}"; do
    wait "${pids[$i]}" || status=1
done

printf '%-14s %14s %10s %8s %9s\n' target executions exec/s corpus findings
for name in "${names[@]}"; do
    log="$build/fuzz-logs/$name.log"
    runs=$(awk '/^stat::number_of_executed_units:/ {print $2}' "$log")
    speed=$(awk '/^stat::average_exec_per_sec:/ {print $2}' "$log")
    corpus=$(find "$build/corpus/$name" -type f | wc -l)
    found=$(find "$build/findings/$name" -type f | wc -l)
    printf '%-14s %14s %10s %8s %9s\n' "$name" "${runs:-0}" "${speed:-0}" "$corpus" "$found"
    [ "$found" -eq 0 ] || status=1
done
exit $status
