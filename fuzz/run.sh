#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, the address and undefined-behaviour sanitizers and
# libFuzzer into build-fuzz/, then runs every harness (or those named) for the seconds given,
# all at once, each from a copy of its seed corpus in fuzz/corpus/ (the tree is not changed).
# Nothing found is a pass. A finding fails the run: its input and the harness's message stay in
# the folder printed at the end.
#
#   fuzz/run.sh [seconds] [harness ...]       e.g. fuzz/run.sh 30, fuzz/run.sh 3600 settings_file_fuzz
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
shift || true
build="${QZ_FUZZ_BUILD_DIR:-$here/build-fuzz}"

mkdir -p "$build"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQZ_BUILD_FUZZ=ON -DQZ_BUILD_TESTS=OFF -DQZ_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j"$(nproc)" --target fuzzers

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
    for program in "$build"/bin/*_fuzz; do
        harnesses+=("$(basename "$program")")
    done
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/qz-fuzz.XXXXXX")"
pids=()
for name in "${harnesses[@]}"; do
    [ -x "$build/bin/$name" ] || { echo "no harness $name in $build/bin"; exit 1; }
    mkdir -p "$work/$name/corpus"
    if [ -d "$here/fuzz/corpus/$name" ]; then
        cp "$here/fuzz/corpus/$name"/* "$work/$name/corpus/"
    fi
    "$build/bin/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/$name/" "$work/$name/corpus" \
        >"$work/$name/log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
    name="${harnesses[$i]}"
    if wait "${pids[$i]}"; then
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name/log")"
        echo "$name: nothing found in ${runs:-?} runs of ${seconds} s"
    else
        failed=1
        echo "$name: FOUND a failing input:"
        grep -A12 -E 'property broken|ERROR: |runtime error' "$work/$name/log" | head -20 | sed 's/^/    /'
        ls "$work/$name"/crash-* "$work/$name"/leak-* "$work/$name"/timeout-* \
            "$work/$name"/oom-* 2>/dev/null | sed 's/^/    input: /'
    fi
done

if [ "$failed" != 0 ]; then
    echo "Fuzzing found failures; inputs and logs are in $work"
    exit 1
fi
rm -rf "$work"
