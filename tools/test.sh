#!/usr/bin/env bash
# One command from a fresh Debian machine to every test: installs what is missing, builds, and
# runs the whole CTest suite (the tests start their own PostgreSQL server).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tools/setup.sh"
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
