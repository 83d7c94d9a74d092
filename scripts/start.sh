#!/usr/bin/env bash
# Starts a built program on its program folder: TRADIVO_HOME when set, else
# ~/Tradivo. The first time, the folder is laid out by tradivo-setup (single
# workstation, French interface, the delivered common database; the
# administrator's password is asked, or read from TRADIVO_ADMIN_PASSWORD, and
# stored hashed). Later runs use the folder and its data as they are.
#   scripts/start.sh <build folder> [program arguments...]
# The administrator's password goes to the lay-out tool only: the program and
# everything it starts (browser, mail client) never inherit it.
set -euo pipefail
BUILD_DIR="${1:?usage: start.sh <build folder> [arguments...]}"
shift

PROGRAM_FOLDER="${TRADIVO_HOME:-$HOME/Tradivo}"
case "$PROGRAM_FOLDER" in
  /*) ;;
  *) PROGRAM_FOLDER="$PWD/$PROGRAM_FOLDER" ;;
esac
if [ ! -f "$PROGRAM_FOLDER/quelsor.ini" ]; then
  # tradivo-setup keeps whatever the folder already holds and adds only what
  # is missing.
  "$BUILD_DIR/tools/setup/tradivo-setup" "$PROGRAM_FOLDER"
fi

unset TRADIVO_ADMIN_PASSWORD
export TRADIVO_HOME="$PROGRAM_FOLDER"
exec "$BUILD_DIR/shell/app/tradivo" "$@"
