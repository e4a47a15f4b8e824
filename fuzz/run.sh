#!/usr/bin/env bash
# The long form of fuzzing: each libFuzzer target in turn for `seconds` (default 1800),
# on its corpus and the dictionary of answer keys. New inputs go to build/fuzz/corpus/
# (the committed corpus stays as it is); a finding stops that target and leaves its
# input in build/fuzz/findings/. Build first: cmake --preset fuzz && cmake --build --preset fuzz
#   fuzz/run.sh [seconds] [family...]
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-1800}
shift || true
families=("$@")
[ ${#families[@]} -eq 0 ] && families=(common transfer answers display mesh)
root=$(pwd)
status=0
for family in "${families[@]}"; do
  target=$root/build/fuzz/fuzz/fuzz_$family
  [ -x "$target" ] || { echo "missing $target" >&2; status=1; continue; }
  work=$root/build/fuzz/runs/$family # libFuzzer writes its job's log (fuzz-0.log) here
  mkdir -p "$work" "$root/build/fuzz/corpus/$family" "$root/build/fuzz/findings"
  echo "== $family: $seconds s"
  dict=(-dict="$root/fuzz/json.dict")
  [ "$family" = mesh ] && dict=() # mesh files are not answers
  (cd "$work" && "$target" "$root/build/fuzz/corpus/$family" "$root/fuzz/corpus/$family" \
      "${dict[@]}" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -jobs=1 \
      -print_final_stats=1 -artifact_prefix="$root/build/fuzz/findings/${family}-" >/dev/null 2>&1)
  grep -E "stat::number_of_executed_units|stat::peak_rss|SUMMARY" "$work/fuzz-0.log"
  grep -qE "ERROR: |runtime error" "$work/fuzz-0.log" && { echo "finding: see $work/fuzz-0.log"; status=1; }
done
exit $status
