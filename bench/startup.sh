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

measure() { # prints: median milliseconds from launch to first paint, peak RSS in KiB
  local bin=$1 times=() peak=0
  "$bin" >/dev/null 2>&1 || true   # warm the page cache
  for _ in $(seq "$runs"); do
    local out
    out=$(ZORVEL_BENCH_T0=$(date +%s%N) /usr/bin/time -f 'rss %M' "$bin" 2>&1)
    times+=("$(grep -E '^[0-9.]+$' <<<"$out" | tail -n1)")
    local rss
    rss=$(awk '/^rss/ {print $2}' <<<"$out")
    (( rss > peak )) && peak=$rss
  done
  local median
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  echo "$median $peak"
}

read -r bare_ms bare_kb < <(measure build/release/bench/bench_startup_bare)
read -r zorvel_ms zorvel_kb < <(measure build/release/bench/bench_startup_zorvel)
awk -v b="$bare_ms" -v z="$zorvel_ms" -v bk="$bare_kb" -v zk="$zorvel_kb" 'BEGIN {
  printf "start-up to first paint: bare %.1f ms, zorvel %.1f ms, ratio %.2f (target <= 1.5)\n", b, z, z/b
  printf "peak memory: bare %.1f MB, zorvel %.1f MB, above bare %.1f MB (target <= 40)\n", bk/1024, zk/1024, (zk-bk)/1024
}'
