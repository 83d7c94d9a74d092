#!/usr/bin/env bash
# The common database of a new program folder copied to the test server and
# back into an empty folder: every table comes back with the same rows
# (the checksums printed both ways agree) and a second copy from the file
# gives the same checksums again. A target that holds data is refused
# without --replace and left as it was.
set -euo pipefail
setup=$1
state=$2
host=$(sed -n 's/^host=//p' "$state")
port=$(sed -n 's/^port=//p' "$state")
user=$(sed -n 's/^user=//p' "$state")
work=$(mktemp -d)
alias=setupcopy_$$ # a schema of its own on a cluster used before
trap 'rm -rf "$work"' EXIT
TRADIVO_ADMIN_PASSWORD=secret "$setup" "$work/prog" >/dev/null
base="$work/prog/base"
[ -f "$base/tables.sqlite" ] || { echo "no common database in $base" >&2; exit 1; }
mkdir "$work/back"
"$setup" copy-to-server "$base" "$alias" "$host" "$port" tdvtest_ "$user" </dev/null >"$work/to.txt"
"$setup" copy-from-server "$alias" "$work/back" "$host" "$port" tdvtest_ "$user" </dev/null >"$work/from.txt"
grep -q "tables copied to database tdvtest, schema $alias" "$work/to.txt"
grep -q "rows in all" "$work/to.txt"
diff <(grep rows, "$work/to.txt") <(grep rows, "$work/from.txt")
[ "$(grep -c rows, "$work/to.txt")" -gt 3 ]
# A folder that does not exist is refused with a message, nothing copied.
if "$setup" copy-to-server "$work/none" "$alias" "$host" "$port" tdvtest_ "$user" </dev/null 2>"$work/err.txt"; then
  echo "copied from a missing folder" >&2; exit 1
fi
grep -q "folder not found" "$work/err.txt"

# Both targets hold data now: without --replace nothing is copied, and the
# target is as it was.
if "$setup" copy-to-server "$work/back" "$alias" "$host" "$port" tdvtest_ "$user" </dev/null >/dev/null 2>"$work/err.txt"; then
  echo "replaced the server's data without --replace" >&2; exit 1
fi
grep -q "holds data already" "$work/err.txt"
grep -q "nothing was copied" "$work/err.txt"
before=$(sha256sum <"$work/back/tables.sqlite")
if "$setup" copy-from-server "$alias" "$work/back" "$host" "$port" tdvtest_ "$user" </dev/null >/dev/null 2>"$work/err.txt"; then
  echo "replaced the folder's data without --replace" >&2; exit 1
fi
grep -q "holds data already" "$work/err.txt"
[ "$(sha256sum <"$work/back/tables.sqlite")" = "$before" ] || { echo "the refused target changed" >&2; exit 1; }
mkdir "$work/again"
"$setup" copy-from-server "$alias" "$work/again" "$host" "$port" tdvtest_ "$user" </dev/null >"$work/again.txt"
diff <(grep rows, "$work/to.txt") <(grep rows, "$work/again.txt")

# With --replace the target is replaced whole.
"$setup" copy-to-server "$work/back" "$alias" "$host" "$port" tdvtest_ "$user" --replace </dev/null >"$work/replaced.txt"
diff <(grep rows, "$work/to.txt") <(grep rows, "$work/replaced.txt")
"$setup" copy-from-server "$alias" "$work/back" "$host" "$port" tdvtest_ "$user" --replace </dev/null >/dev/null
[ -z "$(ls "$work/back" | grep -v -e '^tables.sqlite$' -e '^\.locks$' || true)" ] || { ls -a "$work/back" >&2; echo "left files behind" >&2; exit 1; }
echo OK
