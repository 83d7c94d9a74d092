#!/usr/bin/env bash
# The habits the build does not enforce by itself:
#  1. windows hold no SQL, no transaction and take no table lock: the folders
#     of windows (shell, catalogue, sales, purchasing, stock and the plug-in
#     libraries' windows libs/*/ui; their tests excepted) call the data layer
#     instead (a card declares the table its edits lock; its frame takes it).
#     There are no exceptions.
#  2. every C++ file is laid out as .clang-format says (clang-format 14).
#  3. the data layer's ground floor (datalayer/schema, datalayer/routines)
#     includes nothing of the folders above it, so no folder loop goes
#     through it.
# Prints each offence and exits 1 when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# The C++ files of the given folders ("." for all), from git when the tree is
# a checkout, else from the file system (build folders left out).
cpp_files() {
  if git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    local specs=()
    for d in "$@"; do
      if [ "$d" = "." ]; then specs+=('*.cpp' '*.h'); else specs+=("$d/*.cpp" "$d/*.h"); fi
    done
    git ls-files -- "${specs[@]}"
  else
    find "$@" \( -name build -o -name 'build-*' -o -name .git \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||'
  fi
}

# ---- 1. SQL, transactions and table locks in window folders ------------------
# SQL inside a string literal, the transaction and lock types of the database
# layer, and the calls that take or give back a table's write lock. Comment
# lines are skipped.
sql_re='"[^"]*\b(SELECT[[:space:]]|INSERT[[:space:]]+INTO|DELETE[[:space:]]+FROM|UPDATE[[:space:]]+[A-Za-z_."]+[[:space:]]+SET|CREATE[[:space:]]+(TABLE|INDEX)|ALTER[[:space:]]+TABLE|DROP[[:space:]]+TABLE|BEGIN[[:space:]]+IMMEDIATE)\b'
tx_re='(^|[^A-Za-z_])(Transaction|TableLocks)[[:space:]]+[A-Za-z_]+[[:space:]]*[({]|beginTransaction[[:space:]]*\(|[.>]rollback[[:space:]]*\('
lock_re='(^|[^A-Za-z_])(lockTable|unlockTable|LockTableOrAbort|acquireOpenLock)[[:space:]]*\(|(TableLockGuard|DataSetLockGuard)[^A-Za-z_]'
while IFS= read -r file; do
  hits=$(grep -nE "$sql_re|$tx_re|$lock_re" "$file" | grep -vE '^[0-9]+:[[:space:]]*(//|\*|/\*)' || true)
  if [ -n "$hits" ]; then
    echo "SQL, a transaction or a table lock in a window file (move it into the data layer): $file"
    echo "$hits" | sed 's/^/    /'
    status=1
  fi
done < <(cpp_files shell catalogue sales purchasing stock $(ls -d libs/*/ui 2> /dev/null) | grep -v '/tests/')

# ---- 3. the data layer's ground floor -----------------------------------------
while IFS= read -r file; do
  hits=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"datalayer/' "$file" |
    grep -vE '"datalayer/(schema|routines)/' || true)
  if [ -n "$hits" ]; then
    echo "The ground floor of the data layer includes a folder above it: $file"
    echo "$hits" | sed 's/^/    /'
    status=1
  fi
done < <(cpp_files datalayer/schema datalayer/routines | grep -v '/tests/')

# ---- 2. formatting ----------------------------------------------------------
formatter=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" > /dev/null && "$candidate" --version | grep -q "version 14\."; then
    formatter="$candidate"
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "clang-format 14 is missing (scripts/install-deps.sh installs it)"
  exit 1
fi
unformatted=$(cpp_files . | xargs -r -n 50 "$formatter" --dry-run 2>&1 | grep -oE '^[^:]+\.(cpp|h)' | sort -u || true)
if [ -n "$unformatted" ]; then
  echo "Not formatted as .clang-format says (run $formatter -i on them):"
  echo "$unformatted" | sed 's/^/    /'
  status=1
fi

exit $status
