#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests.
#
#   pg-test-cluster.sh start STATE_FILE   initdb into a new temporary folder,
#                                         start the server on a Unix socket in
#                                         that folder, write the connection to
#                                         STATE_FILE (host=... port=... user=...)
#   pg-test-cluster.sh stop STATE_FILE    stop the server, remove the folder
#
# The server refuses to run as root: under root (CI) it runs as "nobody" in a
# folder that user owns. It listens on no TCP port, so runs never collide.
#
# Each run owns its cluster: the cluster's folder holds an "owner" file naming
# the state file it was started for and the run (the test driver that called
# start: its process number and start time). A state file that names a
# cluster of another state file (a copied build tree) or of a run still going
# is left alone: start only stops a cluster its own state file started in a
# run that is over, and stop only the cluster started for its state file.
set -euo pipefail

cmd=${1:?start|stop}
state=${2:?state file}
state_path=$(realpath -m -- "$state")

bindir=""
for v in 15 16 17; do
  if [ -x "/usr/lib/postgresql/$v/bin/initdb" ]; then bindir="/usr/lib/postgresql/$v/bin"; break; fi
done
if [ -z "$bindir" ]; then
  echo "PostgreSQL server binaries not found (scripts/install-deps.sh installs them)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

# "<pid>:<start time>" of a process, empty when it is gone: a number reused
# by another process does not match.
run_of() {
  local pid=$1 stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 0
  # Fields after the command (which may hold spaces): the 20th is the start.
  stat=${stat##*) }
  echo "$pid:$(echo "$stat" | awk '{print $20}')"
}

cluster_dir() { sed -n 's/^host=//p' "$state" 2>/dev/null || true; }

owner_field() { sed -n "s/^$2=//p" "$1/owner" 2>/dev/null || true; }

# True when the cluster in $1 was started for this state file.
ours() {
  [ -n "$1" ] && [ -d "$1" ] && [ "$(owner_field "$1" state)" = "$state_path" ]
}

stop_cluster() {
  local dir=$1
  as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  case "$dir" in /tmp/tdv-pg.*) rm -rf "$dir" ;; esac
}

case "$cmd" in
start)
  old=$(cluster_dir)
  if ours "$old"; then
    run=$(owner_field "$old" run)
    if [ -n "$run" ] && [ "$(run_of "${run%%:*}")" = "$run" ]; then
      echo "Another test run ($run) still uses the cluster of $state_path" >&2
      exit 1
    fi
    stop_cluster "$old"
  fi
  rm -f "$state"
  dir=$(mktemp -d /tmp/tdv-pg.XXXXXX)
  chmod 0755 "$dir"
  printf 'state=%s\nrun=%s\n' "$state_path" "$(run_of "$PPID")" >"$dir/owner"
  user=$(id -un)
  if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$dir"; user=nobody; fi
  as_owner "$bindir/initdb" -D "$dir/data" -U "$user" --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c max_connections=200" start >/dev/null ||
    { cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; }
  printf 'host=%s\nport=5432\nuser=%s\n' "$dir" "$user" >"$state"
  ;;
stop)
  [ -f "$state" ] || exit 0
  dir=$(cluster_dir)
  if ours "$dir"; then stop_cluster "$dir"; fi
  rm -f "$state"
  ;;
*)
  echo "usage: $0 start|stop STATE_FILE" >&2
  exit 2
  ;;
esac
