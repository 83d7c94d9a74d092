#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: packages already present are left alone and apt-get update runs
# only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-charts-dev
  libqt6opengl6-dev libgl-dev
  libsqlite3-dev zlib1g-dev libjpeg-dev
  libzint-dev libxlsxwriter-dev libsodium-dev libcurl4-openssl-dev
  googletest libgtest-dev libgmock-dev
  clang-format-14
  fonts-dejavu-core fonts-liberation2 poppler-utils unzip
  openssl python3-aiosmtpd
  adwaita-icon-theme
  # Qt's own dialogs (file, folder, colour) in French and Arabic.
  qt6-translations-l10n
  # The server and client installations keep their data in PostgreSQL; the
  # tests run a throw-away cluster of it.
  postgresql-15 libpq-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
