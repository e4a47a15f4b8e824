#!/usr/bin/env bash
# Seed corpora of the fuzz targets: the stand-in lab server's real answers, with its
# demo data, for each family of readers, written into fuzz/corpus/<family>/. Lists
# are cut to a few entries so that the corpus stays small.
#   fuzz/dump_corpus.sh [path of zorvel-labserver]   (default: the debug build's)
set -euo pipefail
cd "$(dirname "$0")/.."

server=${1:-build/debug/server/zorvel-labserver}
[ -x "$server" ] || { echo "No server at $server: cmake --build build/debug --target zorvel-labserver" >&2; exit 1; }
port=$((20000 + RANDOM % 20000))
base="http://127.0.0.1:${port}/api/v1"
data=$(mktemp -d)
out=fuzz/corpus
server_pid=""
stop() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$data"
}
trap stop EXIT

ASAN_OPTIONS=detect_leaks=0 "$server" --port "$port" --data "$data" --reset-demo --quiet >"$data/log" 2>&1 &
server_pid=$!
for _ in $(seq 1 150); do
  curl -fsS --max-time 1 "$base/healthz" >/dev/null 2>&1 && break
  sleep 0.2
done

# Lists cut to their first three entries, long texts to 200 characters.
trim() { jq -c 'walk(if type == "array" then .[:3] elif type == "string" then .[:200] else . end)'; }
token_of() {
  curl -sS "$base/auth/login" -H 'Content-Type: application/json' \
       -d "{\"username\":\"$1\",\"password\":\"$2\",\"device\":\"fuzz\"}" | jq -r .token
}
# save <family> <name> <verb> <path> [token] [body]: the answer body, trimmed when JSON.
save() {
  local family=$1 name=$2 verb=$3 path=$4 token=${5:-} body=${6:-}
  mkdir -p "$out/$family"
  local args=(-sS -X "$verb" "$base$path" -H "Idempotency-Key: fuzz-$RANDOM$RANDOM")
  [ -n "$token" ] && args+=(-H "Authorization: Bearer $token")
  [ -n "$body" ] && args+=(-H 'Content-Type: application/json' -d "$body")
  local answer
  answer=$(curl "${args[@]}")
  if jq -e . >/dev/null 2>&1 <<<"$answer"; then
    trim <<<"$answer" >"$out/$family/$name.json"
  else
    printf '%s' "$answer" | head -c 4096 >"$out/$family/$name.bin"
  fi
}

rm -rf "$out/common" "$out/transfer" "$out/answers"
super=$(token_of superadmin super123)
doctor=$(token_of 998901112233 doctor123)
worker=$(token_of jasur worker123)

# Common: refusals of every kind and the plainest answers.
save common unauthorized GET /orders
save common not_found GET /no/such/path "$super"
save common bad_login POST /auth/login "" '{"username":"x"}'
save common forbidden GET /admin/users "$doctor"
save common bad_body POST /admin/services "$super" '{"name":5}'
save common healthz GET /healthz
save common me GET /me "$super"

# Transfer: announce, status, a chunk at a wrong offset, a chunk, complete.
content='fuzz corpus file'
digest=$(printf '%s' "$content" | sha256sum | cut -d' ' -f1)
save transfer init POST /files/init "$doctor" "{\"name\":\"a.stl\",\"size\":${#content},\"kind\":\"stl\",\"sha256\":\"$digest\"}"
upload=$(jq -r .upload_id "$out/transfer/init.json")
save transfer status GET "/files/$upload/status" "$doctor"
curl -sS -X PUT "$base/files/$upload/chunk?offset=5" -H "Authorization: Bearer $doctor" \
     -H 'Content-Type: application/octet-stream' --data-binary "$content" | trim >"$out/transfer/chunk_conflict.json"
curl -sS -X PUT "$base/files/$upload/chunk?offset=0" -H "Authorization: Bearer $doctor" \
     -H 'Content-Type: application/octet-stream' --data-binary "$content" | trim >"$out/transfer/chunk.json"
save transfer complete POST "/files/$upload/complete" "$doctor" "{\"sha256\":\"$digest\"}"
save transfer status_missing GET /files/nosuchupload/status "$doctor"
file=$(jq -r '.file_id // .id // empty' "$out/transfer/complete.json")
curl -sS -D - -o /dev/null -H "Authorization: Bearer $doctor" -H 'Range: bytes=4-' "$base/files/$file/download" \
  | tr -d '\r' | sed -n 's/^[Cc]ontent-[Rr]ange: //p' >"$out/transfer/content_range.bin"
save transfer download_missing GET /files/999999/download "$doctor"
order=$(curl -sS "$base/orders" -H "Authorization: Bearer $doctor" | jq -r '.orders[0].id')
curl -sS "$base/orders/$order" -H "Authorization: Bearer $doctor" | jq -c '(.files // [])[:2]' >"$out/transfer/order_files.json"

# Every area's answers, as each role sees them.
for role in super doctor worker; do
  token=${!role}
  for path in /orders "/orders/$order" /catalogs /services /dashboard /finance /notifications \
              /notifications/unread_count /approvals /auth/sessions /shop/catalog /shop/orders; do
    save answers "${role}$(tr '/' '_' <<<"$path")" GET "$path" "$token"
  done
done
for path in /admin/doctors /admin/workers /admin/services /admin/price_history /admin/users /admin/settings \
            /admin/finance/summary /admin/reports /admin/expenses /admin/suppliers /admin/inventory \
            /admin/inventory/materials/1 /shop/admin/settings "/admin/doctors/998901112233/debt_jobs"; do
  save answers "super$(tr '/' '_' <<<"$path")" GET "$path" "$super"
done
save answers created_tech POST /orders/tech "$super" '{"doktor_tel":"998901112233","bemor":"Fuzz","xizmat":"Zirkon toj"}'
save answers shop_checkout POST /shop/orders "$doctor" '{"items":[{"product_id":1,"qty":1}]}'

# The display functions read the same answers.
rm -rf "$out/display"
cp -r "$out/answers" "$out/display"
du -sh "$out"
