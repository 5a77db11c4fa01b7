#!/usr/bin/env bash
# One command from a fresh Debian machine to every test: installs what is missing, builds, and
# runs the whole CTest suite (the tests start their own PostgreSQL server); then the Windows
# build, its suite under Wine and its package (tools/windows.sh; QZ_SKIP_WINDOWS=1 skips it, and
# it says so and skips itself where the shared Windows toolchain is absent).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tools/setup.sh"
cd "$build_dir"
ctest --output-on-failure -j"$(nproc)" --timeout 600 "$@"
"$here/tools/windows.sh"
