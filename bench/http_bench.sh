#!/usr/bin/env bash
# Throughput of the endpoint against nginx serving the same info page bytes, both on loopback
# with one request per connection, and the memory that 1,000 idle connections cost.
#
#   QZ_WITH_BENCH_TOOLS=1 ./tools/setup.sh    # once: installs nginx, wrk, python3
#   bench/http_bench.sh [build-folder] [seconds-per-run]
#
# Prints the machine's load, then per connection count: requests/s, p50 and p99 latency of both,
# ours/nginx, and the listen-queue overflows (nstat TcpExtListenOverflows, counted for the whole
# machine) during each one's run; the counter before and after everything.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
seconds="${2:-5}"
server="$build/bin/qzwebserver"
for tool in nginx wrk python3 sqlite3 curl nstat; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (QZ_WITH_BENCH_TOOLS=1 ./tools/setup.sh)"; exit 1; }
done

work="$(mktemp -d)"
chmod 755 "$work"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# The service, headless, on an empty embedded company database.
ours_port="$(free_port)"
sqlite3 "$work/QZ_BENCH.sqlite" "CREATE TABLE StokKart (Kod TEXT);"
printf '[MSSQL]\r\nSunucu=sqlite:%s\r\nFirma=BENCH\r\n[WebServis]\r\nPort=%s\r\n' "$work" "$ours_port" >"$work/Velkor.INI"
(cd "$work" && exec "$server" --headless --no-lookup >"$work/service.log" 2>&1) &
pids+=($!)
service_pid=$!
for _ in $(seq 100); do curl -fs "http://127.0.0.1:$ours_port/" -o "$work/index.html" && break; sleep 0.1; done
[ -s "$work/index.html" ] || { echo "the service did not start:"; cat "$work/service.log"; exit 1; }

# nginx, keepalive off, serving the same bytes with the same content type.
nginx_port="$(free_port)"
mkdir -p "$work/www" "$work/nginx"
cp "$work/index.html" "$work/www/index.html"
cat >"$work/nginx.conf" <<CONF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
    access_log off;
    keepalive_timeout 0;
    server_tokens off;
    default_type "text/html; charset=UTF-8";
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    fastcgi_temp_path $work/nginx/fastcgi;
    uwsgi_temp_path $work/nginx/uwsgi;
    scgi_temp_path $work/nginx/scgi;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
        location / { try_files /index.html =404; }
    }
}
CONF
nginx -c "$work/nginx.conf" -g 'daemon off;' -p "$work/nginx" &
pids+=($!)
for _ in $(seq 50); do curl -fs "http://127.0.0.1:$nginx_port/" -o /dev/null && break; sleep 0.1; done

run_wrk() {  # port connections -> "rps p50_ms p99_ms"
    local threads=$(( $2 < $(nproc) ? $2 : $(nproc) ))
    wrk -t"$threads" -c"$2" -d"${seconds}s" --latency -H "Connection: close" "http://127.0.0.1:$1/" |
        awk '/Requests\/sec/ {rps=$2}
             / 50%/ {p50=$2} / 99%/ {p99=$2}
             END {print rps, p50, p99}'
}

ms() {  # wrk latency text (us/ms/s) -> milliseconds
    awk -v t="$1" 'BEGIN { v=t+0; if (t ~ /us$/) v/=1000; else if (t ~ /[0-9]s$/ && t !~ /ms$/) v*=1000; printf "%.2f", v }'
}

overflows() {  # the machine's listen-queue overflows so far
    nstat -az TcpExtListenOverflows | awk '/TcpExtListenOverflows/ {print $2}'
}

echo "load: $(uptime)"
start_overflows="$(overflows)"
echo "TcpExtListenOverflows before: $start_overflows"
printf '%-6s %12s %9s %9s %5s %12s %9s %9s %5s %7s\n' conns ours_rps p50_ms p99_ms ovf \
    nginx_rps p50_ms p99_ms ovf ratio
for c in 1 16 64 256; do
    before="$(overflows)"
    read -r o_rps o_50 o_99 < <(run_wrk "$ours_port" "$c")
    middle="$(overflows)"
    read -r n_rps n_50 n_99 < <(run_wrk "$nginx_port" "$c")
    after="$(overflows)"
    ratio="$(awk -v a="$o_rps" -v b="$n_rps" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    printf '%-6s %12s %9s %9s %5s %12s %9s %9s %5s %7s\n' "$c" "$o_rps" "$(ms "$o_50")" \
        "$(ms "$o_99")" "$((middle - before))" "$n_rps" "$(ms "$n_50")" "$(ms "$n_99")" \
        "$((after - middle))" "$ratio"
done
echo "TcpExtListenOverflows after: $(overflows) ($(( $(overflows) - start_overflows )) in all)"

rss_kib() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
sleep 1
idle_rss="$(rss_kib "$service_pid")"
# Opens 1000 connections that send nothing, holds them until told, then closes them.
mkfifo "$work/go"
python3 - "$ours_port" "$work/go" >"$work/holder.out" <<'PY' &
import socket, sys
socks = [socket.create_connection(("127.0.0.1", int(sys.argv[1]))) for _ in range(1000)]
print("connected", flush=True)
open(sys.argv[2]).read()
PY
holder=$!
for _ in $(seq 600); do grep -q connected "$work/holder.out" 2>/dev/null && break; sleep 0.1; done
sleep 1
held_rss="$(rss_kib "$service_pid")"
threads="$(awk '/^Threads/ {print $2}' "/proc/$service_pid/status")"
echo done >"$work/go"
wait "$holder" || true
echo
echo "resident memory: idle $((idle_rss / 1024)) MiB, with 1000 idle connections $((held_rss / 1024)) MiB" \
     "(+$(((held_rss - idle_rss) / 1024)) MiB, $threads threads)"
