#!/usr/bin/env bash
# Reading a 1,000,000-triangle binary STL (release build) from the page cache against one
# read() of the same bytes; the same mesh as ASCII STL; the mesh's memory per triangle;
# vertex normals. The files live in /dev/shm when it has room. One line per figure.
# Usage: bash bench/mesh.sh [triangles] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
triangles=${1:-1000000}
runs=${2:-7}
cmake --preset release >/dev/null
cmake --build build/release --target bench_mesh_read -j2 >/dev/null
base=/dev/shm
(( $(df -Pk "$base" 2>/dev/null | awk 'NR==2 {print $4}' || echo 0) > 1024 * 1024 )) || base=${TMPDIR:-/tmp}
TMPDIR=$base build/release/bench/bench_mesh_read "$triangles" "$runs"
