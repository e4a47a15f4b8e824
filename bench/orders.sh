#!/usr/bin/env bash
# The orders list with many orders from the stand-in lab server (release build): answer
# to first painted table against a bare JSON parse of the same answer, filter latency per keystroke, and the
# memory the page keeps per 10,000 orders. One line per figure.
# Usage: bash bench/orders.sh [orders] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
orders=${1:-50000}
runs=${2:-7}
cmake --preset release >/dev/null
cmake --build build/release --target bench_orders >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
# The offscreen platform's notice for every window is not a figure.
build/release/bench/bench_orders "$orders" "$runs" 2> >(grep -v "propagateSizeHints" >&2)
