#!/usr/bin/env bash
# Builds the generators (release preset) and writes their output into data/.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target gen_textures gen_meshes gen_sounds
build/release/tools/gen_textures data
build/release/tools/gen_meshes data
build/release/tools/gen_sounds data
