#!/usr/bin/env bash
# tradivo-netdir: exactly one argument writes "NET DIR" and ends with 0; any
# other command line, a missing configuration or entry, or a folder too long
# for the entry changes nothing and ends with its own non-zero code. The tool
# prints nothing in every case.
set -uo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cfg=$work/engine.cfg
fresh() {
    cat >"$cfg" <<'CFG'
[ALIASES]
quelsor=base
Test=/srv/dossiers/Test/data
[\DRIVERS\PARADOX\INIT]
NET DIR=/srv/ancien
[\SYSTEM\INIT]
LOCAL SHARE=TRUE
CFG
}
# run <expected code> <args...>: the code, and no output at all.
run() {
    local want=$1; shift
    local out
    out=$(TRADIVO_ENGINE_CONFIG=$cfg "$tool" "$@" 2>&1)
    local code=$?
    [ "$code" -eq "$want" ] || fail "args [$*]: exit $code, expected $want"
    [ -z "$out" ] || fail "args [$*]: printed '$out'"
}
netdir() { sed -n 's/^NET DIR=//p' "$cfg"; }

# Command lines that change nothing: none, two arguments, an empty one, too long.
long=/srv/$(printf 'a%.0s' $(seq 1 125))   # 130 characters
for args in "" "/srv/a /srv/b" "LONG"; do
    fresh
    before=$(md5sum <"$cfg")
    case "$args" in
        "") run 2 ;;
        LONG) run 3 "$long" ;;
        *) run 2 $args ;;
    esac
    [ "$(md5sum <"$cfg")" = "$before" ] || fail "args [$args] changed the configuration"
done
fresh; before=$(md5sum <"$cfg"); run 2 ""
[ "$(md5sum <"$cfg")" = "$before" ] || fail "an empty argument changed the configuration"

# One argument: the entry takes it, the other entries stay.
fresh
run 0 /srv/partage/netdir
[ "$(netdir)" = "/srv/partage/netdir" ] || fail "NET DIR is '$(netdir)'"
grep -qx 'Test=/srv/dossiers/Test/data' "$cfg" || fail "an alias was lost"
grep -qx 'LOCAL SHARE=TRUE' "$cfg" || fail "LOCAL SHARE was lost"

# A final backslash is kept as given, the folder is not checked.
fresh
run 0 '\\serveur\partage\'
[ "$(netdir)" = '\\serveur\partage\' ] || fail "NET DIR is '$(netdir)'"

# 127 characters still fit.
fresh
fit=${long:0:127}
run 0 "$fit"
[ "$(netdir)" = "$fit" ] || fail "127 characters were not stored"

# The entry written in any case of its name, the node too.
printf '[\\drivers\\paradox\\init]\nnet dir=/srv/x\n' >"$cfg"
run 0 /srv/y
grep -qi '^net dir=/srv/y$' "$cfg" || fail "entry in lower case not written: $(cat "$cfg")"

# No configuration file: not found, and none is created.
rm -f "$cfg"
run 1 /srv/partage
[ ! -e "$cfg" ] || fail "a configuration was created"

# A configuration without the entry: not found, nothing written.
printf '[ALIASES]\nquelsor=base\n' >"$cfg"
before=$(md5sum <"$cfg")
run 1 /srv/partage
[ "$(md5sum <"$cfg")" = "$before" ] || fail "a configuration without the entry was changed"

# A configuration that cannot be written (not checkable as root).
if [ "$(id -u)" -ne 0 ]; then
    fresh
    chmod a-w "$cfg" "$work"
    run 1 /srv/partage
    chmod u+w "$cfg" "$work"
    [ "$(netdir)" = "/srv/ancien" ] || fail "a read-only configuration was changed"
fi
echo OK
