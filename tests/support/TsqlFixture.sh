#!/usr/bin/env bash
# A throw-away T-SQL server (TDS 7.4) for the tests, on free loopback ports, in a scratch folder.
#
#   TsqlFixture.sh start  STATE SERVER_DIR   unpack and start the server of SERVER_DIR
#   TsqlFixture.sh pause  STATE              stop it (fast), keeping its folder
#   TsqlFixture.sh resume STATE              start it again on the same ports
#   TsqlFixture.sh stop   STATE              stop it and remove its folder
#
# SERVER_DIR is the folder with start.sh and stop.sh; it stays untouched (it may be read-only).
# When it is empty or missing, start writes only ABSENT=<why> into STATE and succeeds, and the
# T-SQL cases skip with that text. Otherwise STATE holds KEY=VALUE lines: PORT (TDS), PGPORT (the
# same server's PostgreSQL port), USER and PASSWORD (a sysadmin login), FOLDER, SERVER_DIR.
set -euo pipefail

command=${1:?command}
state=${2:?state file}

value() {
    sed -n "s/^$1=//p" "$state"
}

# Whether something accepts connections on the loopback port.
in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

case "$command" in
start)
    server_dir=${3:-}
    if [ -f "$state" ]; then
        "$0" stop "$state" || true
    fi
    if [ -z "$server_dir" ] || [ ! -x "$server_dir/start.sh" ]; then
        echo "ABSENT=no T-SQL test server here (the folder tsql-server of the shared folder beside the checkout, set with -DQZ_SHARED_DIR=...); the T-SQL cases are skipped" >"$state"
        echo "T-SQL server absent: its cases are skipped"
        exit 0
    fi
    folder=$(mktemp -d "${TMPDIR:-/tmp}/qz-tsql.XXXXXX")
    # A free pair of ports (TDS and PostgreSQL): try a few from a start that differs between runs.
    port=$((30000 + ($$ * 2) % 20000))
    tries=0
    while :; do
        if ! in_use "$port" && ! in_use $((port + 1)) &&
            "$server_dir/start.sh" "$folder/tsql" "$port" >"$folder/start.log" 2>&1; then
            break
        fi
        tries=$((tries + 1))
        if [ -f "$folder/tsql/data/PG_VERSION" ]; then
            "$server_dir/stop.sh" "$folder/tsql" >/dev/null 2>&1 || true
        fi
        if [ "$tries" -ge 10 ]; then
            cat "$folder/start.log" >&2
            rm -rf "$folder"
            exit 1
        fi
        rm -rf "${folder:?}/tsql"
        port=$((port + 2 + tries * 14))
    done
    {
        echo "PORT=$port"
        echo "PGPORT=$((port + 1))"
        echo "USER=bbf_admin"
        echo "PASSWORD=BbfPass1433"
        echo "FOLDER=$folder"
        echo "SERVER_DIR=$server_dir"
    } >"$state.tmp"
    mv "$state.tmp" "$state"
    tail -n 1 "$folder/start.log"
    ;;
pause)
    "$(value SERVER_DIR)/stop.sh" "$(value FOLDER)/tsql" >/dev/null
    ;;
resume)
    "$(value SERVER_DIR)/start.sh" "$(value FOLDER)/tsql" "$(value PORT)" >/dev/null
    ;;
stop)
    [ -f "$state" ] || exit 0
    folder=$(value FOLDER)
    if [ -n "$folder" ] && [ -d "$folder" ]; then
        "$(value SERVER_DIR)/stop.sh" "$folder/tsql" >/dev/null 2>&1 || true
        rm -rf "$folder"
    fi
    rm -f "$state"
    ;;
*)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac
