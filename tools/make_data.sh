#!/usr/bin/env bash
# Builds the generators (release preset) and writes their output into data/.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release --target gen_textures gen_meshes gen_audio gen_skinned
build/release/tools/gen_textures data
build/release/tools/gen_meshes data
build/release/tools/gen_audio data
build/release/tools/gen_skinned data

# Music and the streaming test tracks: WAV from gen_audio, Ogg Vorbis from oggenc with
# a fixed stream serial, so the files are the same at every run.
command -v oggenc >/dev/null || sudo apt-get install -y vorbis-tools
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build/release/tools/gen_audio --music "$scratch/music"
build/release/tools/gen_audio --fixtures "$scratch/fixtures"
mkdir -p data/music tests/fixtures/audio
oggenc -Q -q 2 -s 1 -o data/music/demo.ogg "$scratch/music/demo.wav"
oggenc -Q -q 2 -s 1 -o data/music/maintheme.ogg "$scratch/music/maintheme.wav"
mkdir -p data/music/misc
oggenc -Q -q 2 -s 1 -o data/music/misc/mexico.ogg "$scratch/music/mexico.wav"
for track in short twin44 twin22 stereo; do
    oggenc -Q -q 2 -s 1 -o "tests/fixtures/audio/$track.ogg" "$scratch/fixtures/$track.wav"
done
