#!/bin/sh
# The README's picture: the program as the operator first sees it, with a demo settings file,
# under a virtual X server, nothing pressed.
#
#   make_screenshot.sh QZWEBSERVER GUI_GRAB_SCREEN OUTPUT.png
set -eu
absolute() { printf '%s/%s\n' "$(cd "$(dirname "$1")" && pwd)" "$(basename "$1")"; }
program=$(absolute "$1")
grab=$(absolute "$2")
out=$(absolute "$3")

for built in "$program" "$grab"; do
    test -x "$built" || { echo "not built: $built" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[MSSQL]\r\nSunucu=SQLSRV\\ERP\r\nKullanici=sa\r\nParola=gizli\r\nFirma=DEMO\r\n[WebServis]\r\nUnvan=demo\r\nHost=http://192.168.1.10\r\nPort=8080\r\nMD5=1\r\nGETIP=0\r\n' \
    >"$work/Velkor.INI"

# The window must reach the X server, whatever the caller's platform setting.
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    cd "$1"
    "$2" --no-lookup &
    pid=$!
    rc=0
    "$3" "$4" || rc=$?
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit "$rc"
' sh "$work" "$program" "$grab" "$out"
test -s "$out"
