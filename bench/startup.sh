#!/usr/bin/env bash
# Start-up to the first painted frame and peak memory: the client's sign-in page
# against a bare Qt Widgets window built the same way (release), side by side.
# Usage: bash bench/startup.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build build/release --target bench_startup_zorvel bench_startup_bare >/dev/null

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent   # no credential store: no waiting on one

once() { # prints: milliseconds from launch to first paint, peak RSS in KiB
  local out
  out=$(ZORVEL_BENCH_T0=$(date +%s%N) /usr/bin/time -f 'rss %M' "$1" 2>&1)
  echo "$(grep -E '^[0-9.]+$' <<<"$out" | tail -n1) $(awk '/^rss/ {print $2}' <<<"$out")"
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

bare=build/release/bench/bench_startup_bare
zorvel=build/release/bench/bench_startup_zorvel
"$bare" >/dev/null 2>&1 || true   # warm the page cache
"$zorvel" >/dev/null 2>&1 || true
# The two take turns, so that both meet the same conditions of the machine; the ratio
# is the median of the ratios of each pair.
bare_times=() zorvel_times=() ratios=() bare_kb=0 zorvel_kb=0
for _ in $(seq "$runs"); do
  read -r b bk < <(once "$bare")
  read -r z zk < <(once "$zorvel")
  bare_times+=("$b") zorvel_times+=("$z")
  ratios+=("$(awk -v b="$b" -v z="$z" 'BEGIN {print z/b}')")
  (( bk > bare_kb )) && bare_kb=$bk
  (( zk > zorvel_kb )) && zorvel_kb=$zk
done
bare_ms=$(printf '%s\n' "${bare_times[@]}" | median)
zorvel_ms=$(printf '%s\n' "${zorvel_times[@]}" | median)
ratio=$(printf '%s\n' "${ratios[@]}" | median)
awk -v b="$bare_ms" -v z="$zorvel_ms" -v r="$ratio" -v n="$runs" -v bk="$bare_kb" -v zk="$zorvel_kb" 'BEGIN {
  printf "start-up to first paint: bare %.1f ms, zorvel %.1f ms (medians of %d runs each, taking turns); ratio %.2f (median of the pairs; target <= 1.5)\n", b, z, n, r
  printf "peak memory: bare %.1f MB, zorvel %.1f MB, above bare %.1f MB (target <= 40)\n", bk/1024, zk/1024, (zk-bk)/1024
}'
