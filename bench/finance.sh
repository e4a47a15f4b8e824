#!/usr/bin/env bash
# The cash desk and the reports against a year of business (release build): asking to the
# painted page, the bare answers (the inventory's too) and writing the "Yil" PDF report.
# Usage: bash bench/finance.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-7}
cmake --preset release >/dev/null
cmake --build build/release --target bench_finance >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
# The offscreen platform's notice for every window is not a figure.
build/release/bench/bench_finance "$runs" 2> >(grep -v "propagateSizeHints" >&2)
