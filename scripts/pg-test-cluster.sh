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
set -euo pipefail

cmd=${1:?start|stop}
state=${2:?state file}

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

case "$cmd" in
start)
  if [ -f "$state" ]; then "$0" stop "$state" || true; fi
  dir=$(mktemp -d /tmp/tdv-pg.XXXXXX)
  chmod 0755 "$dir"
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
  dir=$(sed -n 's/^host=//p' "$state")
  if [ -n "$dir" ] && [ -d "$dir" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    case "$dir" in /tmp/tdv-pg.*) rm -rf "$dir" ;; esac
  fi
  rm -f "$state"
  ;;
*)
  echo "usage: $0 start|stop STATE_FILE" >&2
  exit 2
  ;;
esac
