#!/usr/bin/env bash
# Writes counter sales of 1 and 20 people against a private backend (fresh demo data): first with
# no latency, to measure the backend's own work, then with every answer waiting --latency-ms (30
# by default), judged against the budget without that work.
#
#   bench/checkout/run_finalization_bench.sh [latency ms] [build dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
latency=${1:-30}
build=${2:-$root/build}
work=$(mktemp -d /tmp/velatto-finalization-bench.XXXXXX)
chmod 755 "$work"
trap '"$root/scripts/test-backend" stop "$work" >/dev/null; rm -rf "$work"' EXIT
run() {
  "$root/scripts/test-backend" start "$work" --bin "$build/bin/velatto-backend" --latency-ms "$1" >/dev/null
  VELATTO_TEST_BACKEND_ENV=$work/backend.env VELATTO_BENCH_LATENCY_MS=$1 VELATTO_BENCH_BASELINE_MS=$2 \
    QT_QPA_PLATFORM=offscreen "$build/bench/finalization_bench"
}
echo "no latency (the backend's own work):"
baseline=$(run 0 0 | tee /dev/stderr | sed -n 's/^median wall ms //p')
echo "latency $latency ms:"
run "$latency" "$baseline"
