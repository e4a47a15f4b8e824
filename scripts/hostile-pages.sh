#!/usr/bin/env bash
# The long form of the pages' random-answers test: every page rendered against random
# answers under the sanitizer build. Usage: scripts/hostile-pages.sh [renders] [seed] [first]
# (defaults: 100000 renders, seed 20261218, from render 0). A failing render is replayed
# alone with: scripts/hostile-pages.sh 1 <seed> <its index>.
set -euo pipefail
cd "$(dirname "$0")/.."
renders=${1:-100000}
seed=${2:-20261218}
first=${3:-0}
cmake --preset debug >/dev/null
cmake --build build/debug --target test_pages_random_answers -j2
export QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Qt Test's own limit of five minutes per test function would end a long run.
export QTEST_FUNCTION_TIMEOUT=$(( 86400 * 1000 ))
start=$(date +%s)
ZORVEL_RENDERS=$renders ZORVEL_SEED=$seed ZORVEL_FIRST=$first \
    build/debug/tests/hostile/test_pages_random_answers everyPageUnderRandomAnswers
echo "$renders renders (seed $seed, from $first) in $(( $(date +%s) - start )) s"
