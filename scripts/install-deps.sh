#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent, non-interactive.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libxml2-dev libopencc-dev opencc libmsgpack-cxx-dev
  libzip-dev libcurl4-openssl-dev libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev libbenchmark-dev
  fontconfig fonts-arphic-uming fonts-wqy-zenhei fonts-dejavu-core
  # Work-centre load report: the SQLite driver of Qt SQL; pdftotext/pdffonts/pdfinfo for its tests.
  libqt6sql6-sqlite poppler-utils
  # hardening: fuzz targets (clang, libFuzzer), TLS and tickets, the Python wire client
  clang-14 libclang-rt-14-dev libssl-dev openssl python3 python3-msgpack
)
# Qt's own texts (stock dialog buttons, context menus of edits) in the interface language.
PACKAGES+=(qt6-translations-l10n)
# The web report site's pages are tested (and pictured) in a real browser, headless.
PACKAGES+=(chromium)
# Shared deployments: the server store on PostgreSQL through libpq; the tests and benchmarks start
# a private cluster with the server programs (initdb, pg_ctl; setpriv runs it as nobody under root).
PACKAGES+=(libpq-dev postgresql-15 util-linux)
# The ERP data may live on PostgreSQL too: the report module and the host read it through Qt SQL.
PACKAGES+=(libqt6sql6-psql)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
