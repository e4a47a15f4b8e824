#!/usr/bin/env bash
# File transfer figures, each set beside a reference tool measured in the same run on
# the same files and the same server (bench_transfer_server):
#   - SHA-256 of 1 GiB: the program's hashing against `openssl dgst -sha256`;
#   - upload of 1 GiB: the program's chunk throughput against curl PUTting the same
#     8 MiB chunks over one connection; peak memory above idle;
#   - download of 1 GiB: the program against `curl -o`; peak memory above idle;
#   - the gaps of the event loop (99th percentile and worst) while uploading and while
#     downloading, each beside a bare event loop timed for as long in the same run
#     (this virtual machine pauses even an idle loop now and then);
#   - robustness: 256 MiB up and down through a proxy that resets the connection
#     20 times each way at random points; both must end byte-identical.
# Each throughput is the best of RUNS runs (default 3), the tools taking turns, since
# the machine is shared. Files live in /dev/shm when it has room, so that the disk's
# write-back does not decide the figures.
# Usage: bash bench/transfer.sh            (RUNS=5 bash bench/transfer.sh for more runs;
#        LOAD=2 bash bench/transfer.sh keeps two busy loops running while it measures,
#        to see the stalls on a loaded machine)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
load=${LOAD:-0}
cuts=${CUTS:-20}
seed=${SEED:-$RANDOM}

cmake --preset release >/dev/null
cmake --build build/release --target bench_transfer_server bench_transfer_client >/dev/null
bin=build/release/bench

base=/dev/shm
(( $(df -Pk "$base" 2>/dev/null | awk 'NR==2 {print $4}' || echo 0) > 4 * 1024 * 1024 )) || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/zorvel-transfer.XXXXXX")
server_pid=
load_pids=()
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
  (( ${#load_pids[@]} )) && kill "${load_pids[@]}" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_RUNTIME_DIR=$work/run
mkdir -m 700 -p "$work/run" "$work/data/files" "$work/dl" "$work/chunks"

gib=$((1024 * 1024 * 1024))
head -c "$gib" /dev/urandom >"$work/big"
head -c $((256 * 1024 * 1024)) /dev/urandom >"$work/small"
ln -s "$work/big" "$work/data/files/big"
ln -s "$work/small" "$work/data/files/small"
split -b 8388608 -d -a 3 "$work/big" "$work/chunks/c"
big_sha=$(openssl dgst -sha256 -r "$work/big" | cut -d' ' -f1)

port=$((20000 + RANDOM % 20000))
"$bin/bench_transfer_server" --port "$port" --data "$work/data" &
server_pid=$!
url=http://127.0.0.1:$port/api/v1
for _ in $(seq 50); do curl -s -o /dev/null "$url/files/none/status" && break; sleep 0.1; done

for _ in $(seq "$load"); do
  (while :; do :; done) &
  load_pids+=($!)
done

now() { date +%s%N; }
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2"; }
best_max() { printf '%s\n' "$@" | sort -g | tail -n1; }
best_min() { printf '%s\n' "$@" | sort -g | head -n1; }

# --- SHA-256 -----------------------------------------------------------------
ours=() theirs=()
for _ in $(seq "$runs"); do
  out=$("$bin/bench_transfer_client" hash "$work/big")
  [[ $(field sha256 "$out") == "$big_sha" ]] || { echo "hash differs from openssl" >&2; exit 1; }
  ours+=("$(field seconds "$out")")
  t0=$(now); openssl dgst -sha256 "$work/big" >/dev/null; t1=$(now)
  theirs+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print (b-a)/1e9}')")
done
hash_ours=$(best_min "${ours[@]}") hash_ref=$(best_min "${theirs[@]}")

# --- Upload ------------------------------------------------------------------
ours=() theirs=() stalls=() p99s=() bare_stalls=() bare_p99s=() above=()
for _ in $(seq "$runs"); do
  rm -f "$work/data/uploads/"*
  out=$("$bin/bench_transfer_client" upload "$url" "$work/big")
  ours+=("$(field chunk_bytes_per_s "$out")")
  stalls+=("$(field stall_ms "$out")")
  p99s+=("$(field gap_p99_ms "$out")")
  above+=("$(( $(field peak_kb "$out") - $(field idle_kb "$out") ))")
  bare=$("$bin/bench_transfer_client" bare "$(field total_s "$out")")
  bare_stalls+=("$(field stall_ms "$bare")")
  bare_p99s+=("$(field gap_p99_ms "$bare")")

  rm -f "$work/data/uploads/"*
  id=$(curl -s -X POST -H 'Content-Type: application/json' \
        -d "{\"name\":\"big\",\"size\":$gib,\"kind\":\"dicom\",\"sha256\":\"$big_sha\"}" "$url/files/init" |
       sed 's/.*"upload_id":"\([^"]*\)".*/\1/')
  args=() offset=0
  for chunk in "$work/chunks/"c*; do
    args+=(-T "$chunk" "$url/files/$id/chunk?offset=$offset")
    offset=$((offset + 8388608))
  done
  t0=$(now)
  curl -s -X PUT -H 'Content-Type: application/octet-stream' -H 'Expect:' "${args[@]}" >/dev/null
  t1=$(now)
  received=$(curl -s "$url/files/$id/status" | sed 's/.*"received":\([0-9]*\).*/\1/')
  [[ $received == "$gib" ]] || { echo "curl upload incomplete" >&2; exit 1; }
  theirs+=("$(awk -v a="$t0" -v b="$t1" -v n="$gib" 'BEGIN {print n/((b-a)/1e9)}')")
done
up_ours=$(best_max "${ours[@]}") up_ref=$(best_max "${theirs[@]}")
up_above=$(best_max "${above[@]}") up_stall=$(best_max "${stalls[@]}") up_p99=$(best_max "${p99s[@]}")
up_bare_stall=$(best_max "${bare_stalls[@]}") up_bare_p99=$(best_max "${bare_p99s[@]}")
rm -f "$work/data/uploads/"*

# --- Download ----------------------------------------------------------------
ours=() theirs=() dl_stalls=() dl_p99s=() dl_bare_stalls=() dl_bare_p99s=() dl_above=()
for _ in $(seq "$runs"); do
  rm -f "$work/dl/"*
  out=$("$bin/bench_transfer_client" download "$url" big "$work/dl")
  cmp -s "$work/dl/big" "$work/big" || { echo "downloaded file differs" >&2; exit 1; }
  ours+=("$(field seconds "$out")")
  dl_stalls+=("$(field stall_ms "$out")")
  dl_p99s+=("$(field gap_p99_ms "$out")")
  bare=$("$bin/bench_transfer_client" bare "$(field seconds "$out")")
  dl_bare_stalls+=("$(field stall_ms "$bare")")
  dl_bare_p99s+=("$(field gap_p99_ms "$bare")")
  dl_above+=("$(( $(field peak_kb "$out") - $(field idle_kb "$out") ))")
  rm -f "$work/dl/"*
  t0=$(now); curl -s -o "$work/dl/curl" "$url/files/big/download"; t1=$(now)
  theirs+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN {print (b-a)/1e9}')")
done
dl_ours=$(best_min "${ours[@]}") dl_ref=$(best_min "${theirs[@]}")
dl_peak=$(best_max "${dl_above[@]}") dl_stall=$(best_max "${dl_stalls[@]}") dl_p99=$(best_max "${dl_p99s[@]}")
dl_bare_stall=$(best_max "${dl_bare_stalls[@]}") dl_bare_p99=$(best_max "${dl_bare_p99s[@]}")
rm -f "$work/dl/"*

# --- Robustness --------------------------------------------------------------
robust=$("$bin/bench_transfer_client" robust "$url" "$work/small" small "$work/dl" "$cuts" "$seed") || true

awk -v ho="$hash_ours" -v hr="$hash_ref" -v uo="$up_ours" -v ur="$up_ref" -v ua="$up_above" \
    -v us="$up_stall" -v dO="$dl_ours" -v dr="$dl_ref" -v da="$dl_peak" -v ds="$dl_stall" -v runs="$runs" \
    -v up="$up_p99" -v ubp="$up_bare_p99" -v ubs="$up_bare_stall" \
    -v dp="$dl_p99" -v dbp="$dl_bare_p99" -v dbs="$dl_bare_stall" 'BEGIN {
  g = 1073741824
  printf "sha256 of 1 GiB: zorvel %.2f GB/s, openssl dgst %.2f GB/s, ratio %.2f (target >= 0.9)\n", g/ho/1e9, g/hr/1e9, hr/ho
  printf "upload of 1 GiB: zorvel %.2f GB/s, curl %.2f GB/s, ratio %.2f (target >= 0.95)\n", uo/1e9, ur/1e9, uo/ur
  printf "upload peak memory above idle: %.1f MiB (target <= 32)\n", ua/1024
  printf "download of 1 GiB: zorvel %.2f GB/s, curl -o %.2f GB/s, ratio %.2f (target >= 1.0); peak memory above idle %.1f MiB (target <= 32)\n", g/dO/1e9, g/dr/1e9, dr/dO, da/1024
  printf "event-loop gaps while uploading 1 GiB: p99 %.1f ms, worst %.1f ms; bare loop: p99 %.1f ms, worst %.1f ms\n", up, us, ubp, ubs
  printf "event-loop gaps while downloading 1 GiB: p99 %.1f ms, worst %.1f ms; bare loop: p99 %.1f ms, worst %.1f ms\n", dp, ds, dbp, dbs
  printf "(gaps: target p99 within 2 ms of the bare loop and worst <= 1.5 x its worst; the worst of the runs each)\n"
  printf "(best of %d runs each)\n", runs
}'
(( load > 0 )) && echo "measured with $load busy loops running beside it"
if [[ $(field upload_verified "$robust") == 1 && $(field download_identical "$robust") == 1 ]]; then
  echo "load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "robustness, 256 MiB with $cuts resets each way (seed $seed): upload verified by the server after" \
       "$(field upload_cuts "$robust") resets ($(field upload_reconnects "$robust") resynchronisations)," \
       "download byte-identical after $(field download_cuts "$robust") resets ($(field download_attempts "$robust") attempts)"
else
  echo "robustness, 256 MiB with $cuts resets each way (seed $seed): FAILED ($robust)"
  exit 1
fi
