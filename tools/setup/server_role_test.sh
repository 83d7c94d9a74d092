#!/usr/bin/env bash
# The least-privilege role of an installation on the test server: the program
# works with it (a company copied there and back), it is no superuser and
# reads no password hash of the server, and another installation's role can
# neither connect to its database nor use its companies; a role without
# rights is told so.
set -euo pipefail
setup=$1
state=$2
host=$(sed -n 's/^host=//p' "$state")
port=$(sed -n 's/^port=//p' "$state")
admin=$(sed -n 's/^user=//p' "$state")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sql() { psql -X -h "$host" -p "$port" -v ON_ERROR_STOP=1 -Atq "$@"; }

TRADIVO_DB_PASSWORD=unused-on-a-trust-cluster "$setup" server-role "$host" "$port" tdvrolea_ tdvrole_a "$admin" </dev/null >"$work/a.txt"
grep -q "Role tdvrole_a created" "$work/a.txt"
grep -q "Database tdvrolea created, owned by tdvrole_a" "$work/a.txt"
TRADIVO_DB_PASSWORD=unused-on-a-trust-cluster "$setup" server-role "$host" "$port" tdvroleb_ tdvrole_b "$admin" </dev/null >/dev/null
# Run again: the same rights, nothing broken.
TRADIVO_DB_PASSWORD=unused-on-a-trust-cluster "$setup" server-role "$host" "$port" tdvrolea_ tdvrole_a "$admin" </dev/null >"$work/again.txt"
grep -q "its rights were set again" "$work/again.txt"
# A role name that is not a plain name is refused.
if TRADIVO_DB_PASSWORD=x "$setup" server-role "$host" "$port" tdvrolec_ 'x"; DROP ROLE' "$admin" </dev/null 2>"$work/err.txt"; then
  echo "took a role name made of SQL" >&2; exit 1
fi
grep -q "must be made of lower-case letters" "$work/err.txt"

# The program works with the role: a company's tables go there and back.
TRADIVO_ADMIN_PASSWORD=secret "$setup" "$work/prog" >/dev/null
mkdir "$work/back"
"$setup" copy-to-server "$work/prog/base" rolecompany "$host" "$port" tdvrolea_ tdvrole_a </dev/null >"$work/to.txt"
"$setup" copy-from-server rolecompany "$work/back" "$host" "$port" tdvrolea_ tdvrole_a </dev/null >"$work/from.txt"
diff <(grep rows, "$work/to.txt") <(grep rows, "$work/from.txt")

[ "$(sql -U tdvrole_a -d tdvrolea -c "SELECT rolsuper OR rolcreaterole OR rolcreatedb FROM pg_roles WHERE rolname = current_user")" = f ]
if sql -U tdvrole_a -d tdvrolea -c "SELECT rolpassword FROM pg_authid" >/dev/null 2>&1; then
  echo "the installation's role reads the server's password hashes" >&2; exit 1
fi
# Another installation's role cannot reach these companies.
if sql -U tdvrole_b -d tdvrolea -c "DROP SCHEMA rolecompany CASCADE" >/dev/null 2>&1; then
  echo "another installation's role dropped a company" >&2; exit 1
fi
[ "$(sql -U tdvrole_a -d tdvrolea -c "SELECT COUNT(*) FROM pg_namespace WHERE nspname = 'rolecompany'")" = 1 ]
# ... and is told, with the program, that it has no rights there.
mkdir "$work/b"
if "$setup" copy-from-server rolecompany "$work/b" "$host" "$port" tdvrolea_ tdvrole_b </dev/null >/dev/null 2>"$work/err.txt"; then
  echo "another installation's role read a company" >&2; exit 1
fi
grep -q "refused the user \"tdvrole_b\"" "$work/err.txt"
echo OK
