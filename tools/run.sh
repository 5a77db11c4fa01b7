#!/usr/bin/env bash
# One command from a fresh Debian machine to a running service: installs what is missing,
# builds, creates the demo company when it is not there, and runs the service headless on it.
# Stop it with Ctrl+C.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tools/setup.sh"

demo_dir="${QZ_DEMO_DIR:-$build_dir/demo-company}"
# qzdemo writes the company and, when there is none, the Velkor.INI that serves it; with QZ_PORT
# it sets the port of the Velkor.INI that is there, on every run.
if [ ! -f "$demo_dir/QZ_ADMIN.sqlite" ] || [ ! -f "$demo_dir/Velkor.INI" ] || [ -n "${QZ_PORT:-}" ]; then
    "$build_dir/bin/qzdemo" --out "$demo_dir" ${QZ_PORT:+--port "$QZ_PORT"}
fi
cd "$demo_dir"
echo "Serving the demo company from $demo_dir (settings: $demo_dir/Velkor.INI)"
exec "$build_dir/bin/qzwebserver" --headless --no-lookup "$@"
