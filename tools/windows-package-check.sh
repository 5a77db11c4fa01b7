#!/usr/bin/env bash
# Checks the Windows zip as a user gets it: unpacked into a scratch folder, run with a fresh Wine
# prefix and no WINEPATH (so every DLL and plugin must come from the package), its qzdemo.exe
# writes the demo company and its qzwebserver.exe serves it headless under a Turkish locale. The
# replies of /stok and /topla must equal the Linux build's byte for byte, save the Date header;
# Ctrl+C must stop the Windows program cleanly with exit code 0.
#   windows-package-check.sh ZIP LINUX_QZWEBSERVER
set -euo pipefail
zip="$(realpath "${1:?zip}")"
linux_server="$(realpath "${2:?Linux qzwebserver}")"

scratch="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    WINEPREFIX="$scratch/wine-prefix" wineserver -k 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

unset WINEPATH
export WINEPREFIX="$scratch/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$scratch/unpacked" "$scratch/company" "$scratch/windows" "$scratch/linux"
unzip -q "$zip" -d "$scratch/unpacked"
package="$(compgen -G "$scratch/unpacked/qzwebserver-*-win64" | head -n 1)"
wine wineboot --init >/dev/null 2>&1

free_port() {
    local port
    while :; do
        port=$((20000 + RANDOM % 20000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return
        fi
    done
}
write_settings() {  # folder server port
    printf '[MSSQL]\r\nSunucu=sqlite:%s\r\nFirma=ADMIN\r\n[WebServis]\r\nUnvan=demo\r\nPort=%s\r\n' \
        "$2" "$3" >"$1/Velkor.INI"
}
wait_serving() {  # port pid
    for _ in $(seq 1 300); do
        if curl -s -o /dev/null "http://127.0.0.1:$1/"; then
            return 0
        fi
        if ! kill -0 "$2" 2>/dev/null; then
            return 1
        fi
        sleep 0.2
    done
    return 1
}

company_windows="$(wine winepath -w "$scratch/company" 2>/dev/null | tr -d '\r')"
wine "$package/qzdemo.exe" --out "$company_windows" >/dev/null
windows_port="$(free_port)"
linux_port="$(free_port)"
write_settings "$scratch/windows" "$company_windows" "$windows_port"
write_settings "$scratch/linux" "$scratch/company" "$linux_port"

(cd "$scratch/windows" && exec env LC_ALL=tr_TR.UTF-8 wine "$package/qzwebserver.exe" \
    --headless --no-lookup >"$scratch/windows.out" 2>"$scratch/windows.err") &
windows_pid=$!
pids+=("$windows_pid")
(cd "$scratch/linux" && exec env LC_ALL=tr_TR.UTF-8 "$linux_server" --headless --no-lookup \
    >"$scratch/linux.out" 2>"$scratch/linux.err") &
linux_pid=$!
pids+=("$linux_pid")

if ! wait_serving "$windows_port" "$windows_pid"; then
    echo "Windows package: the program did not serve" >&2
    cat "$scratch/windows.err" >&2
    exit 1
fi
if ! wait_serving "$linux_port" "$linux_pid"; then
    echo "Windows package: the Linux build did not serve the same company" >&2
    cat "$scratch/linux.err" >&2
    exit 1
fi

status=0
# Under the Turkish locale both read the comma from the regional settings.
if ! curl -s "http://127.0.0.1:$windows_port/stok?ara=a" | grep -q '"Fiyat1":"[0-9]*,[0-9][0-9]"'; then
    echo "Windows package: prices without the Turkish decimal comma" >&2
    status=1
fi
for request in '/stok?ara=%C3%87ay' '/stok?ara=a' '/topla?a=10000000000000000001&b=-10000000000000000000'; do
    curl -s -i "http://127.0.0.1:$windows_port$request" | grep -v '^Date: ' >"$scratch/windows.reply"
    curl -s -i "http://127.0.0.1:$linux_port$request" | grep -v '^Date: ' >"$scratch/linux.reply"
    if ! cmp -s "$scratch/windows.reply" "$scratch/linux.reply"; then
        echo "Windows package: $request differs from the Linux build's reply" >&2
        diff <(head -c 2000 "$scratch/windows.reply") <(head -c 2000 "$scratch/linux.reply") >&2 || true
        status=1
    elif [ ! -s "$scratch/windows.reply" ]; then
        echo "Windows package: no reply to $request" >&2
        status=1
    else
        echo "Windows package: $request equals the Linux reply ($(wc -c <"$scratch/windows.reply") bytes)"
    fi
done

# Wine hands SIGINT to the program as Ctrl+C.
kill -INT "$windows_pid"
windows_exit=0
wait "$windows_pid" || windows_exit=$?
kill -TERM "$linux_pid"
wait "$linux_pid" || true
pids=()
if [ "$windows_exit" != 0 ] || ! tr -d '\r' <"$scratch/windows.out" | grep -qx 'Web Servis Durdu.'; then
    echo "Windows package: Ctrl+C did not stop the program cleanly (exit $windows_exit)" >&2
    cat "$scratch/windows.out" "$scratch/windows.err" >&2
    status=1
fi
exit "$status"
