#!/usr/bin/env bash
# Gateway throughput on loopback: requests per second and p95 latency for a single-row read with
# an embed, a database function and an insert, each driven by wrk (2 threads, 32 connections).
#
#   bench/gateway/run_gateway_bench.sh [path/to/velatto-backend] [seconds per scenario] [soak seconds]
#
# Then a soak: the single-row read for [soak seconds] (60 by default, 0 skips it) while the
# gateway process's resident memory is sampled every 5 s; memory should stay flat.
#
# Starts a private backend (fresh demo data) in a temporary folder and stops it at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=${1:-$root/build/bin/velatto-backend}
seconds=${2:-10}
soak=${3:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/velatto-gateway-bench.XXXXXX)
chmod 755 "$work"
trap '"$root/scripts/test-backend" stop "$work" >/dev/null; rm -rf "$work"' EXIT

command -v wrk >/dev/null || { echo "wrk is missing (scripts/bootstrap installs it)" >&2; exit 1; }
"$root/scripts/test-backend" start "$work" --bin "$bin" >/dev/null
# shellcheck disable=SC1091
source "$work/backend.env"
psql() { "$bin" psql --data-dir "$VELATTO_BACKEND_DATA" -X -q -A -t -v ON_ERROR_STOP=1 -c "$1"; }

demo=11111111-1111-4111-8111-111111111111
type_id=b0000000-bbbb-4000-8000-000000000001
day_id=b0000000-bbbb-4000-8000-000000000002
psql "insert into tipos_ingresso (id, tenant_id, nome, status) values ('$type_id', '$demo', 'Bench', 'publicado');
      insert into disponibilidade_ingresso (id, tenant_id, tipo_ingresso_id, data, estoque_total, estoque_disponivel)
        values ('$day_id', '$demo', '$type_id', '2031-01-10', 100, 100);"
token=$(curl -s -X POST "$VELATTO_BACKEND_URL/auth/v1/token?grant_type=password" -H "apikey: $VELATTO_ANON_KEY" \
  -H 'Content-Type: application/json' -d '{"email":"operador@parquedemo.com.br","password":"Demo@2026"}' |
  sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')
[[ -n "$token" ]] || { echo "sign-in failed" >&2; exit 1; }

scenario() {
  BENCH_NAME=$1 BENCH_METHOD=$2 BENCH_PATH=$3 BENCH_BODY=${4:-} BENCH_PREFER=${5:-} \
  BENCH_TOKEN=$token BENCH_APIKEY=$VELATTO_ANON_KEY \
    wrk -t2 -c32 -d"${seconds}s" --timeout 5s -s "$here/report.lua" "$VELATTO_BACKEND_URL" | tail -n 1
}
echo "gateway on loopback, ${seconds}s per scenario, wrk -t2 -c32 (reference: PostgREST ~2000 req/s on 2 vCPU)"; echo "load average before: $(cut -d" " -f1-3 /proc/loadavg)"
scenario "GET one row with an embed" GET \
  "/rest/v1/disponibilidade_ingresso?select=id,data,estoque_disponivel,tipos_ingresso(id,nome,status)&id=eq.$day_id"
scenario "RPC get_modulos_tenant" POST "/rest/v1/rpc/get_modulos_tenant" "{\"p_tenant_id\":\"$demo\"}"
scenario "INSERT one row" POST "/rest/v1/pedidos" \
  "{\"tenant_id\":\"$demo\",\"numero_pedido\":\"B-%N\",\"total\":10,\"status\":\"pago\"}" "return=minimal"

if ((soak > 0)); then
  gateway=$(pgrep -P "$(cat "$work/backend.pid")" -f "velatto-backend gateway" | head -n 1)
  rss() { awk '/VmRSS/ {print $2}' "/proc/$gateway/status"; }
  samples=("$(rss)")
  seconds=$soak scenario "GET one row with an embed, ${soak}s soak" GET \
    "/rest/v1/disponibilidade_ingresso?select=id,data,estoque_disponivel,tipos_ingresso(id,nome,status)&id=eq.$day_id" &
  load=$!
  for ((t = 5; t <= soak; t += 5)); do
    sleep 5
    samples+=("$(rss)")
  done
  wait "$load"
  echo "gateway resident memory (KiB, every 5 s): ${samples[*]}"
fi
