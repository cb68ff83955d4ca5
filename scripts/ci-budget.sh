#!/usr/bin/env bash
# The suite as a small CI machine runs it: pinned to two cores (QV_CI_CORES, default
# "0,1"), the compiler cache off and a fresh build folder (build/ci-budget), so that the
# build and test minutes printed at the end are those of a clean clone on 2 cores.
# Arguments go to ctest, as for scripts/test.sh (for example -R Hero for a quick try).
set -uo pipefail
cd "$(dirname "$0")/.."

export CCACHE_DISABLE=1
export QV_BUILD_DIR=build/ci-budget
export QV_TEST_JOBS=2
rm -rf "$QV_BUILD_DIR"
log=$(mktemp)
taskset -c "${QV_CI_CORES:-0,1}" scripts/test.sh "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
# test.sh ends with "test.sh: build stage B s, test stage T s (wall time)".
grep -o 'build stage [0-9]* s, test stage [0-9]* s' "$log" | tail -1 |
    awk '{ printf "ci-budget (2 cores, no compiler cache): build %.1f min, tests %.1f min\n", $3 / 60, $7 / 60 }'
rm -f "$log"
exit "$status"
