#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on its program
# folder: TRADIVO_HOME when set, else ~/Tradivo. The first time, the folder
# is laid out (single workstation, French interface, the delivered common
# database; the administrator's password is asked, or read from
# TRADIVO_ADMIN_PASSWORD, and stored hashed). Later runs use the folder and
# its data as they are. Arguments are passed to the program
# ("restore <file.bkp>"). The administrator's password is given to the
# lay-out tool only, never left in the program's environment (scripts/start.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${TRADIVO_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The program, the libraries it loads (its link dependencies) and the
# lay-out tool.
cmake --build "$BUILD_DIR" --target tradivo tradivo-setup --parallel "$(nproc)"

exec bash scripts/start.sh "$BUILD_DIR" "$@"
