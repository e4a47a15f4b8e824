#!/usr/bin/env bash
# The orders list read from its kept answer while the lab is gone (release build): open
# to first painted table against a bare JSON parse of the same answer, and the event loop
# while the answer is written back, beside a bare event loop. One line per figure.
# Usage: bash bench/kept.sh [orders] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
orders=${1:-50000}
runs=${2:-7}
cmake --preset release >/dev/null
cmake --build build/release --target bench_kept >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
# The offscreen platform's notice for every window is not a figure.
build/release/bench/bench_kept "$orders" "$runs" 2> >(grep -v "propagateSizeHints" >&2)
