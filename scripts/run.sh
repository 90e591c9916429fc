#!/usr/bin/env bash
# Installs the dependencies, builds the release preset and starts the demo host with Wclr31 on the
# embedded default (in-process application server, SQLite files in a per-user data folder).
# Without a display the host runs the sample run request in batch mode instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
HOST=build/release/out/wclr31-host
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${1:-}" != "--batch" ]; then
  exec "$HOST" --open WCLR31 "$@"
else
  REQ="${2:-data/runrequest-once.json}"
  exec "$HOST" --batch "$REQ"
fi
