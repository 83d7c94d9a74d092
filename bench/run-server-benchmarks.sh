#!/usr/bin/env bash
# Runs bench_dataset and bench_posting on a throw-away PostgreSQL cluster
# (scripts/pg-test-cluster.sh), then stops and removes it.
#
#   bench/run-server-benchmarks.sh [BUILD_DIR] [RUNS]
#
# Each benchmark runs RUNS times (3 by default) so that the median can be
# taken; the arguments of bench_posting can be given in POSTING_ARGS
# (lines, rounds, existing movements; default "5000 3 1000000").
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
runs=${2:-3}
posting_args=${POSTING_ARGS:-5000 3 1000000}
state=$(mktemp /tmp/tdv-bench-pg.XXXXXX.state)

trap '"$here/../scripts/pg-test-cluster.sh" stop "$state"' EXIT
"$here/../scripts/pg-test-cluster.sh" start "$state"

for i in $(seq "$runs"); do
  echo "== bench_dataset on PostgreSQL, run $i"
  "$build/bench/bench_dataset" --server "$state"
done
for i in $(seq "$runs"); do
  echo "== bench_posting on PostgreSQL, run $i"
  # shellcheck disable=SC2086
  "$build/bench/bench_posting" --server "$state" $posting_args
done
