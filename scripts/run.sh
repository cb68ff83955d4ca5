#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts the game in data/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target qv
cd data
exec ../build/release/qv "$@"
