#!/usr/bin/env bash
# The 3D view with a 1,000,000-triangle mesh (release build) on Mesa's software renderer
# under a virtual X server: setting the mesh to the first frame shown, and frames per
# second while it turns. One line per mesh layout.
# Usage: bash bench/mesh_view.sh [triangles] [orbit seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build build/release --target bench_mesh_view >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 QT_ENABLE_HIGHDPI_SCALING=0
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
xvfb-run -a -s "-screen 0 1280x800x24" build/release/bench/bench_mesh_view "$@"
