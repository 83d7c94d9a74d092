#!/usr/bin/env bash
# The start script lays out a new program folder with the administrator's
# password from the environment and starts the program without it: the
# program (and what it starts) never inherits the password.
set -euo pipefail
START="${1:?usage: start_environment_test.sh <scripts/start.sh>}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# A build folder whose two programs record the environment they were given.
mkdir -p "$WORK/build/tools/setup" "$WORK/build/shell/app"
cat >"$WORK/build/tools/setup/tradivo-setup" <<'STUB'
#!/usr/bin/env bash
env >"$(dirname "$0")/setup.env"
touch "$1/quelsor.ini"
STUB
cat >"$WORK/build/shell/app/tradivo" <<'STUB'
#!/usr/bin/env bash
env >"$(dirname "$0")/program.env"
printf '%s\n' "$@" >"$(dirname "$0")/program.args"
STUB
chmod +x "$WORK/build/tools/setup/tradivo-setup" "$WORK/build/shell/app/tradivo"
mkdir -p "$WORK/home"

fail() { echo "FAIL: $*" >&2; exit 1; }

TRADIVO_HOME="$WORK/home" TRADIVO_ADMIN_PASSWORD='s3cret-phrase' \
  bash "$START" "$WORK/build" restore "a b.bkp"

grep -q '^TRADIVO_ADMIN_PASSWORD=s3cret-phrase$' "$WORK/build/tools/setup/setup.env" ||
  fail "the lay-out tool did not receive the password"
if grep -q 'TRADIVO_ADMIN_PASSWORD\|s3cret-phrase' "$WORK/build/shell/app/program.env"; then
  fail "the program inherited the administrator password"
fi
grep -q "^TRADIVO_HOME=$WORK/home\$" "$WORK/build/shell/app/program.env" || fail "TRADIVO_HOME not passed"
[ "$(cat "$WORK/build/shell/app/program.args")" = "$(printf 'restore\na b.bkp')" ] || fail "arguments changed"

# A folder already laid out: the program alone runs, still without the password.
rm "$WORK/build/tools/setup/setup.env" "$WORK/build/shell/app/program.env"
TRADIVO_HOME="$WORK/home" TRADIVO_ADMIN_PASSWORD='s3cret-phrase' bash "$START" "$WORK/build"
[ ! -e "$WORK/build/tools/setup/setup.env" ] || fail "the lay-out tool ran on a laid-out folder"
if grep -q 's3cret-phrase' "$WORK/build/shell/app/program.env"; then
  fail "the program inherited the administrator password"
fi
echo "ok"
