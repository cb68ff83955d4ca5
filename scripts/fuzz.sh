#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer (clang), by hand:
#   scripts/fuzz.sh               lists the targets
#   scripts/fuzz.sh NAME [SECONDS] fuzzes NAME (default 600 s) from its seeds.
# New inputs go to build/fuzz/corpus/NAME (not checked in); a crash is written to
# build/fuzz/crashes/NAME: mend the fault, then copy the input to fuzz/crashes/NAME/
# so the test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
    ls fuzz/targets | sed 's/\.cpp$//'
    exit 0
fi
name=$1
seconds=${2:-600}
[ -f "fuzz/targets/$name.cpp" ] || { echo "no fuzz target $name" >&2; exit 2; }

scripts/install-deps.sh

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "fuzz_$name"

work=build/fuzz
mkdir -p "$work/corpus/$name" "$work/crashes/$name"
# Options the caller sets in ASAN_OPTIONS come last and so win, e.g.
# ASAN_OPTIONS=quarantine_size_mb=0 to watch the reader's own memory (docs/testing.md).
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
seeds=("fuzz/corpus/$name")
[ -d "fuzz/crashes/$name" ] && seeds+=("fuzz/crashes/$name")
# libFuzzer cuts inputs at 1 MB unless told a length: take the largest seed's (4096 at least,
# libFuzzer's own floor) so that no seed is cut short before it is mutated.
largest=$(find "${seeds[@]}" -type f -printf '%s\n' | sort -n | tail -n 1)
max_len=$(( ${largest:-0} > 4096 ? ${largest:-0} : 4096 ))
"$work/fuzz/fuzz_$name" "$work/corpus/$name" "${seeds[@]}" -max_len="$max_len" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/crashes/$name/"
