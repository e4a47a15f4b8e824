#!/usr/bin/env bash
# The shop's catalogue with many products, each with its own picture, from the stand-in
# lab server (release build): answer to first painted tab against a bare JSON parse of
# the same answer, the event loop while scrolling the whole list beside a bare loop,
# and the memory per 1,000 products with their thumbnails. One line per figure.
# Usage: bash bench/shop.sh [products] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
products=${1:-2000}
runs=${2:-7}
cmake --preset release >/dev/null
cmake --build build/release --target bench_shop >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
build/release/bench/bench_shop "$products" "$runs" 2> >(grep -v "propagateSizeHints" >&2)
