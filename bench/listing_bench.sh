#!/usr/bin/env bash
# The listing benchmark on a fresh benchmark-size company database: writes it with qzdemo into a
# temporary folder, runs listing_bench against the headless service there, removes the folder.
#
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target qzdemo qzwebserver listing_bench
#   bench/listing_bench.sh build-release [benchmark flags]
#
# Without flags each benchmark runs five times, interleaved in random order, and the medians are
# compared.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
shift || true
for program in qzdemo qzwebserver listing_bench; do
    [ -x "$build/bin/$program" ] || { echo "missing: $build/bin/$program (build it first)"; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "Writing the benchmark-size company database ..."
"$build/bin/qzdemo" --scale bench --company BENCH --out "$work"

if [ "$#" -eq 0 ]; then
    set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true
fi
"$build/bin/listing_bench" --folder="$work" --server="$build/bin/qzwebserver" "$@"
