#!/usr/bin/env bash
# Installs what is missing, builds once with sanitizers, runs every test headless.
# Arguments go to ctest (for example -R Hero to run a subset); QV_TEST_JOBS sets the
# number of parallel builds and tests (default: every core), QV_BUILD_DIR the build
# folder (default: build/asan, the asan preset's).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=${QV_BUILD_DIR:-build/asan}
build_start=$SECONDS
cmake --preset asan -B "$build_dir" >/dev/null
cmake --build "$build_dir" ${QV_TEST_JOBS:+-j "$QV_TEST_JOBS"}
build_seconds=$((SECONDS - build_start))

export LIBGL_ALWAYS_SOFTWARE=1
# Mesa's shader cache, inside the build tree and emptied first: the first test to compile
# an effect stores it, later test processes load it instead of compiling it again, and
# nothing from an earlier run or from ~/.cache changes this run's results.
export MESA_SHADER_CACHE_DIR="$PWD/$build_dir/mesa-shader-cache"
rm -rf "$MESA_SHADER_CACHE_DIR"
unset MESA_SHADER_CACHE_DISABLE
# llvmpipe renders on the calling thread: LeakSanitizer's end-of-process scan crashes
# now and then while the rasteriser's worker threads are parked.
export LP_NUM_THREADS=0
export ALSOFT_DRIVERS=null
# LeakSanitizer's thread scan can crash on the GL driver's thread-local storage;
# not intercepting __tls_get_addr keeps the scan out of it.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:intercept_tls_get_addr=0:suppressions=$PWD/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

jobs=${QV_TEST_JOBS:-$(nproc)}
test_start=$SECONDS
status=0
# -noreset: the server would otherwise reset whenever its last client leaves, and a test
# starting in that moment could find no display.
xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 600 "$@" || status=$?
test_seconds=$((SECONDS - test_start))

# Printed in every log, so that growth of either stage shows.
echo "test.sh: build stage ${build_seconds} s, test stage ${test_seconds} s (wall time)"
exit $status
