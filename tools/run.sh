#!/usr/bin/env bash
# One command from a fresh Debian machine to a running service: installs what is missing,
# builds, creates the demo company when it is not there, and runs the service headless on it.
# Stop it with Ctrl+C.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/tools/setup.sh"

demo_dir="${QZ_DEMO_DIR:-$build_dir/demo-company}"
mkdir -p "$demo_dir"
if [ -x "$build_dir/bin/qzdemo" ] && [ ! -f "$demo_dir/QZ_ADMIN.sqlite" ]; then
    "$build_dir/bin/qzdemo" --out "$demo_dir"
fi
if [ ! -f "$demo_dir/Velkor.INI" ]; then
    printf '[MSSQL]\r\nSunucu=sqlite:%s\r\nKullanici=\r\nParola=\r\nFirma=ADMIN\r\n\r\n[WebServis]\r\nUnvan=demo\r\nHost=http://localhost\r\nPort=%s\r\n' \
        "$demo_dir" "${QZ_PORT:-8080}" >"$demo_dir/Velkor.INI"
fi
cd "$demo_dir"
echo "Serving the demo company from $demo_dir (settings: $demo_dir/Velkor.INI)"
exec "$build_dir/bin/qzwebserver" --headless --no-lookup "$@"
