#!/usr/bin/env bash
# Windows hold no SQL and no transaction: they call data-layer routines that
# do the work as one unit and are tested without a window. Lists every window
# source (T[fF]*.cpp outside datalayer/ and tests/) that writes SQL text or
# opens a transaction, and fails when there is one.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='QStringLiteral\("(SELECT|INSERT|UPDATE|DELETE) |"(SELECT|INSERT INTO|DELETE FROM) |Transaction [A-Za-z_]+\(|beginTransaction\(|commitTransaction\('
found=$(find . -path ./build -prune -o -path './build*' -prune -o -name 'T[fF]*.cpp' -print |
    grep -v -e '/tests/' -e '^./datalayer/' | sort | xargs -r grep -lE "$pattern" || true)
if [ -n "$found" ]; then
    echo "Windows holding SQL or a transaction (move it to a data-layer routine):" >&2
    echo "$found" >&2
    exit 1
fi
