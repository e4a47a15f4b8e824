#!/usr/bin/env bash
# A poor clinic line end to end (bench_line_faults): 256 MiB up and then down through
# LineProxy with 100 ms latency each way, a 16 MiB/s cap each way, three stalls of 8 s
# (longer than a chunk's scaled time-out of 6 s), two half-closes and ten resets per
# direction, on loopback against bench_transfer_server. Both must end byte-exact; the
# times are set beside the ideal (size / cap + the stalls).
# Usage: bash bench/line_faults.sh   (SIZE_MIB, LATENCY_MS, CAP_MIB_S, STALLS, STALL_MS,
#        RESETS, HALF_CLOSES, SEED change the run; see bench/line_faults.cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib=${SIZE_MIB:-256}
export LATENCY_MS=${LATENCY_MS:-100} CAP_MIB_S=${CAP_MIB_S:-16} STALLS=${STALLS:-3} STALL_MS=${STALL_MS:-8000}
export RESETS=${RESETS:-10} HALF_CLOSES=${HALF_CLOSES:-2} SEED=${SEED:-$RANDOM}

cmake --preset release >/dev/null
cmake --build build/release --target bench_transfer_server bench_line_faults >/dev/null
bin=build/release/bench

base=/dev/shm
(( $(df -Pk "$base" 2>/dev/null | awk 'NR==2 {print $4}' || echo 0) > 2 * size_mib * 1024 )) || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/zorvel-line.XXXXXX")
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$work/run" "$work/data/files" "$work/dl"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/file"
ln -s "$work/file" "$work/data/files/file"

port=$((20000 + RANDOM % 20000))
"$bin/bench_transfer_server" --port "$port" --data "$work/data" &
server_pid=$!
url=http://127.0.0.1:$port/api/v1
for _ in $(seq 50); do curl -s -o /dev/null "$url/files/none/status" && break; sleep 0.1; done

out=$("$bin/bench_line_faults" "$url" "$work/file" file "$work/dl")
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$out"; }
quoted() { sed -n "s/.*\b$1=\"\([^\"]*\)\".*/\1/p" <<<"$out"; }
[[ $(field identical) == 1 ]] || { echo "line faults: FAILED ($out)"; exit 1; }
ideal=$(awk -v m="$size_mib" -v c="$CAP_MIB_S" -v s="$STALLS" -v l="$STALL_MS" 'BEGIN {printf "%.1f", m / c + s * l / 1000}')
echo "line: ${LATENCY_MS} ms latency each way, cap ${CAP_MIB_S} MiB/s each way, per direction ${STALLS} stalls of ${STALL_MS} ms, ${HALF_CLOSES} half-closes, ${RESETS} resets (seed $SEED)"
echo "upload of ${size_mib} MiB: $(field up_seconds) s against an ideal of ${ideal} s; verified by the server;" \
     "faults met: $(field up_stalls) stalls, $(field up_half_closes) half-closes, $(field up_resets) resets;" \
     "shown: \"Tarmoq uzildi - qayta urinilmoqda...\" $(field up_reconnects) times, $(field up_attempts) attempt(s)" \
     "$( [[ -n $(quoted up_shown) ]] && echo "(failures shown: $(quoted up_shown))")"
echo "download of ${size_mib} MiB: $(field down_seconds) s against an ideal of ${ideal} s; byte-identical;" \
     "faults met: $(field down_stalls) stalls, $(field down_half_closes) half-closes, $(field down_resets) resets;" \
     "$(field down_attempts) attempts, each failure shown as its text, the next going on from the partial file"
