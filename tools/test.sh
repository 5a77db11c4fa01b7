#!/usr/bin/env bash
# One command from a fresh Debian machine to every test: installs what is missing, builds with
# warnings as errors, checks that every source follows .clang-format, runs the whole CTest suite
# (the tests start their own PostgreSQL server), then builds again with the address and
# undefined-behaviour sanitizers into build-asan/ and runs the suite there once more, then runs
# every fuzz harness for 30 s (fuzz/run.sh, built with clang into build-fuzz/); last the
# Windows build, its suite under Wine and its package (tools/windows.sh; QZ_SKIP_WINDOWS=1 skips
# it, and it says so and skips itself where the shared Windows toolchain is absent).
# Extra arguments go to both ctest runs; QZ_SANITIZED_RUN=0 leaves the second run out,
# QZ_FUZZ_SECONDS sets the fuzzing time (0 leaves it out).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
QZ_CMAKE_ARGS="-DQZ_WERROR=ON ${QZ_CMAKE_ARGS:-}"
# lintian for the package's cases
QZ_WITH_TEST_TOOLS=1
source "$here/tools/setup.sh"
"$here/tools/check-format.sh"

run_suite() {
    (cd "$1" && ctest --output-on-failure -j"$(nproc)" --timeout 600 "${@:2}")
}

run_suite "$build_dir" "$@"

if [ "${QZ_SANITIZED_RUN:-1}" != 0 ]; then
    sanitized_dir="${QZ_SANITIZED_BUILD_DIR:-$here/build-asan}"
    echo "Building with the address and undefined-behaviour sanitizers into $sanitized_dir"
    # shellcheck disable=SC2086 # QZ_CMAKE_ARGS holds several words
    qz_build "$sanitized_dir" ${QZ_CMAKE_ARGS} -DQZ_SANITIZE=address -DQZ_BUILD_BENCH=OFF
    UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}" run_suite "$sanitized_dir" "$@"
fi

fuzz_seconds="${QZ_FUZZ_SECONDS:-30}"
if [ "$fuzz_seconds" != 0 ]; then
    echo "Running every fuzz harness for $fuzz_seconds s"
    "$here/fuzz/run.sh" "$fuzz_seconds"
fi

"$here/tools/windows.sh"
