#!/usr/bin/env bash
# The demo in one command: installs what is missing, builds the demo preset, starts the
# stand-in lab server with its demo data in the background, opens the client, and stops
# the server when the client is closed. Arguments go to the server (e.g. --reset-demo);
# --build-only installs and builds, then stops (a check of a fresh machine).
set -euo pipefail
cd "$(dirname "$0")/.."

build_only=false
if [ "${1:-}" = "--build-only" ]; then
  build_only=true
  shift
fi

port=8717
health="http://127.0.0.1:${port}/healthz"
server=build/demo/server/zorvel-labserver
client=build/demo/app/zorvel

bash scripts/install-deps.sh
cmake --preset demo
cmake --build build/demo
if $build_only; then
  echo "Built: $client and $server"
  exit 0
fi

server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT
trap 'exit 130' INT TERM

if curl -fsS --max-time 2 "$health" >/dev/null 2>&1; then
  echo "A lab server already answers on port ${port}; the client will use it."
else
  log="${TMPDIR:-/tmp}/zorvel-labserver-demo.log"
  "$server" --port "$port" "$@" >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 150); do
    curl -fsS --max-time 1 "$health" >/dev/null 2>&1 && break
    if ! kill -0 "$server_pid" 2>/dev/null; then
      echo "The lab server did not start:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.2
  done
  if ! curl -fsS --max-time 2 "$health" >/dev/null 2>&1; then
    echo "The lab server does not answer on port ${port}:" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "Lab server: http://127.0.0.1:${port}/api/v1"
  echo "Its log, with the password-reset codes the Telegram bot would send: ${log}"
fi

cat <<'ACCOUNTS'
Demo accounts (login / password):
  superadmin    superadmin   / super123
  admin         admin        / admin123
  doctor        998901112233 / doctor123   (also 998901112244, 998935556677)
  doctor+admin  998977778899 / dual1234
  worker        jasur        / worker123   (also otabek, nodira)
ACCOUNTS

"$client"
