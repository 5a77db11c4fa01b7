#!/usr/bin/env bash
# The listing benchmark on a fresh benchmark-size company database: writes it with qzdemo into a
# temporary folder, runs listing_bench against the headless service there, removes the folder.
#
#   cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release
#   cmake --build build-release --target qzdemo qzwebserver listing_bench
#   bench/listing_bench.sh build-release [--tsql] [benchmark flags]
#
# With --tsql the same company is loaded into the T-SQL test server (tsql-server/ of the shared
# folder beside the checkout, or QZ_TSQL_SERVER_DIR), started in the temporary folder on free
# ports, and the service reaches it through its SQL Server form. The tables are made through
# T-SQL, as the ERP has them (NVARCHAR, FLOAT, INT, VARBINARY(MAX), the server's collation); the
# rows go in through the server's PostgreSQL port with COPY, which is what makes 50,000 cards with
# their pictures and 700,000 movement and transaction lines a matter of seconds.
#
# Without flags each benchmark runs five times, interleaved in random order, and the medians are
# compared.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
shift || true
tsql=0
if [ "${1:-}" = --tsql ]; then
    tsql=1
    shift
fi
for program in qzdemo qzwebserver listing_bench; do
    [ -x "$build/bin/$program" ] || { echo "missing: $build/bin/$program (build it first)"; exit 1; }
done

work="$(mktemp -d)"
state="$work/tsql.env"
cleanup() {
    if [ -f "$state" ]; then
        bash "$here/tests/support/TsqlFixture.sh" stop "$state" || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "Writing the benchmark-size company database ..."
"$build/bin/qzdemo" --scale bench --company BENCH --out "$work"

if [ "$#" -eq 0 ]; then
    set -- --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true
fi
if [ "$tsql" = 0 ]; then
    "$build/bin/listing_bench" --folder="$work" --server="$build/bin/qzwebserver" "$@"
    exit
fi

server_dir="${QZ_TSQL_SERVER_DIR:-}"
for candidate in "$here/../shared/tsql-server" /work/shared/tsql-server; do
    if [ -z "$server_dir" ] && [ -x "$candidate/start.sh" ]; then
        server_dir="$(cd "$candidate" && pwd)"
    fi
done
[ -n "$server_dir" ] || { echo "no T-SQL server: set QZ_TSQL_SERVER_DIR"; exit 1; }
echo "Starting the T-SQL server ..."
bash "$here/tests/support/TsqlFixture.sh" start "$state" "$server_dir"
value() { sed -n "s/^$1=//p" "$state"; }
port="$(value PORT)"
pg_port="$(value PGPORT)"
user="$(value USER)"
password="$(value PASSWORD)"
pg="$(value FOLDER)/tsql/pg"
sqlite="$work/QZ_BENCH.sqlite"

# isql reads one statement a line and exits with 0 whatever happened: its errors tell.
tsql_run() {
    local errors
    errors="$(isql -b -k "Driver=FreeTDS;Server=127.0.0.1;Port=$port;UID=$user;PWD={$password};TDS_Version=7.4;ClientCharset=UTF-8" 2>&1 >/dev/null | grep -v '^\[ISQL\]INFO' || true)"
    if [ -n "$errors" ]; then
        echo "$errors" >&2
        exit 1
    fi
}
# Text values as they are; numbers with every digit; pictures as PostgreSQL's hex text.
copy_table() {
    local table="$1" columns="$2" select="$3"
    sqlite3 -csv "$sqlite" "$select" |
        PGPASSWORD="$password" LD_LIBRARY_PATH="$pg/lib" "$pg/bin/psql" -X -q -v ON_ERROR_STOP=1 \
            -h 127.0.0.1 -p "$pg_port" -U "$user" -d babelfish_db \
            -c "COPY qz_bench_dbo.$table ($columns) FROM STDIN WITH (FORMAT csv)"
}
number() { echo "CASE WHEN $1 IS NULL THEN NULL ELSE printf('%.17g', $1) END"; }

echo "Loading the company into the T-SQL server ..."
started=$(date +%s%N)
tsql_run <<'SQL'
CREATE DATABASE QZ_BENCH
USE QZ_BENCH
CREATE TABLE StokKart (Kod NVARCHAR(30) NOT NULL PRIMARY KEY, Aciklama NVARCHAR(200), Fiyat1 FLOAT, Birim NVARCHAR(10), Kdv INT, Resim VARBINARY(MAX))
CREATE TABLE StokKal (Id INT NOT NULL PRIMARY KEY, Skodu NVARCHAR(30) NOT NULL, Giren FLOAT, Cikan FLOAT)
CREATE TABLE CariKart (Kod NVARCHAR(30) NOT NULL PRIMARY KEY, Unvan NVARCHAR(200), Gsm NVARCHAR(20), Bakiye FLOAT)
CREATE TABLE CariIslem (Id INT NOT NULL PRIMARY KEY, CariKod NVARCHAR(30) NOT NULL, Borc FLOAT, Alacak FLOAT)
CREATE TABLE Plasiyerler (Id INT NOT NULL PRIMARY KEY, Kod NVARCHAR(20), Parola NVARCHAR(40))
SQL
copy_table stokkart "kod, aciklama, fiyat1, birim, kdv, resim" \
    "SELECT Kod, Aciklama, $(number Fiyat1), Birim, Kdv,
            CASE WHEN Resim IS NULL THEN NULL ELSE '\\x' || hex(Resim) END FROM StokKart"
copy_table stokkal "id, skodu, giren, cikan" \
    "SELECT Id, Skodu, $(number Giren), $(number Cikan) FROM StokKal"
copy_table carikart "kod, unvan, gsm, bakiye" \
    "SELECT Kod, Unvan, Gsm, $(number Bakiye) FROM CariKart"
copy_table cariislem "id, carikod, borc, alacak" \
    "SELECT Id, CariKod, $(number Borc), $(number Alacak) FROM CariIslem"
copy_table plasiyerler "id, kod, parola" "SELECT Id, Kod, Parola FROM Plasiyerler"
tsql_run <<'SQL'
USE QZ_BENCH
CREATE INDEX StokKal_Skodu ON StokKal (Skodu)
CREATE INDEX CariIslem_CariKod ON CariIslem (CariKod)
SQL
PGPASSWORD="$password" LD_LIBRARY_PATH="$pg/lib" "$pg/bin/psql" -X -q -h 127.0.0.1 -p "$pg_port" \
    -U "$user" -d babelfish_db -c "ANALYZE qz_bench_dbo.stokkart, qz_bench_dbo.stokkal,
        qz_bench_dbo.carikart, qz_bench_dbo.cariislem, qz_bench_dbo.plasiyerler"
echo "Loaded in $(awk -v a="$started" -v b="$(date +%s%N)" 'BEGIN { printf "%.1f", (b - a) / 1e9 }') s"

"$build/bin/listing_bench" --sunucu="127.0.0.1,$port" --kullanici="$user" --parola="$password" \
    --server="$build/bin/qzwebserver" "$@"
