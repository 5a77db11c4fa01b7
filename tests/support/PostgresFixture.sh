#!/bin/sh
# A throw-away PostgreSQL server for the tests, on a free loopback port.
#
#   PostgresFixture.sh start  STATE   initdb in a temporary folder, start, create QZ_ADMIN
#   PostgresFixture.sh pause  STATE   stop the server (fast), keeping its folder
#   PostgresFixture.sh resume STATE   start it again on the same port
#   PostgresFixture.sh stop   STATE   stop it and remove its folder
#
# STATE is a file of KEY=VALUE lines (PORT, USER, PASSWORD, FOLDER) that the tests read.
# PostgreSQL refuses to run as root; as root the server runs as the postgres system user.
set -eu

command=${1:?command}
state=${2:?state file}

bindir=${QZ_PG_BINDIR:-}
if [ -z "$bindir" ]; then
    for candidate in /usr/lib/postgresql/*/bin; do
        [ -x "$candidate/initdb" ] && bindir=$candidate
    done
fi
if [ -z "$bindir" ] && command -v pg_config >/dev/null 2>&1; then
    bindir=$(pg_config --bindir)
fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "PostgreSQL server programs (initdb, pg_ctl) not found; set QZ_PG_BINDIR" >&2
    exit 1
fi

as_server() {
    if [ "$(id -u)" = 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

value() {
    sed -n "s/^$1=//p" "$state"
}

start_server() {
    folder=$1
    port=$2
    as_server "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
        -o "-p $port -k $folder -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
}

case "$command" in
start)
    if [ -f "$state" ]; then
        "$0" stop "$state" || true
    fi
    folder=$(mktemp -d "${TMPDIR:-/tmp}/qz-postgres.XXXXXX")
    chmod 755 "$folder"
    # Characters that a connection string must carry quoted: ";" "}" "{" "=".
    password='qz;pa}ss{w=rd'
    printf '%s\n' "$password" >"$folder/password"
    if [ "$(id -u)" = 0 ]; then
        chown -R postgres "$folder"
    fi
    as_server "$bindir/initdb" -D "$folder/data" --no-locale -E UTF8 -U postgres \
        --auth-local=trust --auth-host=scram-sha-256 --pwfile="$folder/password" \
        >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    rm -f "$folder/password"
    # A free port: try a few from a start that differs between runs.
    port=$((20000 + $$ % 20000))
    tries=0
    until start_server "$folder" "$port"; do
        tries=$((tries + 1))
        if [ "$tries" -ge 20 ]; then
            cat "$folder/server.log" >&2
            exit 1
        fi
        port=$((port + 1 + tries * 7))
    done
    as_server "$bindir/psql" -X -q -h "$folder" -p "$port" -U postgres -d postgres \
        -c 'CREATE DATABASE "QZ_ADMIN"'
    {
        echo "PORT=$port"
        echo "USER=postgres"
        echo "PASSWORD=$password"
        echo "FOLDER=$folder"
    } >"$state.tmp"
    mv "$state.tmp" "$state"
    echo "PostgreSQL on 127.0.0.1:$port ($folder)"
    ;;
pause)
    as_server "$bindir/pg_ctl" -D "$(value FOLDER)/data" -m fast -w stop >/dev/null
    ;;
resume)
    start_server "$(value FOLDER)" "$(value PORT)"
    ;;
stop)
    [ -f "$state" ] || exit 0
    folder=$(value FOLDER)
    if [ -n "$folder" ] && [ -d "$folder" ]; then
        as_server "$bindir/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null 2>&1 || true
        rm -rf "$folder"
    fi
    rm -f "$state"
    ;;
*)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac
