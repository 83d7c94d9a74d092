#!/usr/bin/env bash
# Each test run owns its PostgreSQL cluster: a start never stops a cluster
# that another build tree (a copied state file) or a run still going started,
# and a stop only stops the cluster started for its own state file. A run
# that is over leaves its cluster to the next start of the same state file.
set -euo pipefail
SCRIPT="${1:?usage: pg_cluster_ownership_test.sh <scripts/pg-test-cluster.sh>}"
WORK="$(mktemp -d)"
started=()
cleanup() {
  for s in "${started[@]}"; do bash "$SCRIPT" stop "$s" >/dev/null 2>&1 || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
host_of() { sed -n 's/^host=//p' "$1"; }
running() { # the cluster in folder $1 answers
  local pid
  pid=$(head -n 1 "$1/data/postmaster.pid" 2>/dev/null) || return 1
  kill -0 "$pid" 2>/dev/null
}
# A start or stop made by a run that ends with it (a test driver run that is
# over), as opposed to one made by this script, a run still going.
in_ended_run() { bash -c 'bash "$@"; exit $?' run "$SCRIPT" "$@"; }

mkdir -p "$WORK/tree1" "$WORK/tree2"
S1="$WORK/tree1/pg-test-cluster.state"
S2="$WORK/tree2/pg-test-cluster.state"
started+=("$S1" "$S2")

# A run starts tree 1's cluster.
bash "$SCRIPT" start "$S1"
C1=$(host_of "$S1")
running "$C1" || fail "the first cluster does not run"

# A copied build tree: its state file names tree 1's cluster.
cp "$S1" "$S2"
bash "$SCRIPT" start "$S2"
C2=$(host_of "$S2")
[ "$C2" != "$C1" ] || fail "the copied tree reuses the first cluster"
running "$C1" || fail "the copied tree's start stopped the first tree's cluster"
running "$C2" || fail "the copied tree's cluster does not run"
bash "$SCRIPT" stop "$S2"
running "$C1" || fail "the copied tree's stop stopped the first tree's cluster"
running "$C2" && fail "the copied tree's stop left its own cluster running"

# The copied tree's state file names tree 1's cluster again: its stop leaves it.
cp "$S1" "$S2"
bash "$SCRIPT" stop "$S2"
running "$C1" || fail "a stop through a copied state file stopped the first tree's cluster"

# The run that started tree 1's cluster still goes: another start is refused.
if bash "$SCRIPT" start "$S1" 2>"$WORK/refused"; then
  fail "a second start took the cluster of a run still going"
fi
grep -q "still uses" "$WORK/refused" || fail "the refusal does not say why: $(cat "$WORK/refused")"
running "$C1" || fail "a refused start stopped the running cluster"
[ "$(host_of "$S1")" = "$C1" ] || fail "a refused start changed the state file"
bash "$SCRIPT" stop "$S1"
running "$C1" && fail "the owner's stop left its cluster running"

# A run that is over left its cluster: the next start of the same state file
# stops it and starts its own.
in_ended_run start "$S1"
C3=$(host_of "$S1")
running "$C3" || fail "the ended run's cluster does not run"
in_ended_run start "$S1"
C4=$(host_of "$S1")
[ "$C4" != "$C3" ] || fail "the next run reuses the ended run's cluster"
running "$C3" && fail "the ended run's cluster was left running"
running "$C4" || fail "the next run's cluster does not run"
bash "$SCRIPT" stop "$S1"
running "$C4" && fail "the stop left the cluster running"
[ ! -e "$C4" ] || fail "the stop left the cluster's folder"
echo "ok"
