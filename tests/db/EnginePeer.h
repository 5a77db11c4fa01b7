#pragma once

#include "db/Connection.h"
#include "db/Database.h"

#include <QString>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qz::test {

// The real engines every db-layer case runs against, with the same rows.
enum class Peer { Sqlite, SqliteOdbc, Postgres };

std::string PeerName(Peer peer);
inline void PrintTo(Peer peer, std::ostream* out) {
    *out << PeerName(peer);
}

// Creates an SQLite database file and runs the statements in it; throws on failure.
void WriteSqliteFile(const QString& path, const std::vector<std::string>& statements);

// The throw-away PostgreSQL server of the CTest fixture, read from its state file.
struct PostgresServer {
    int port = 0;
    QString user;
    QString password;
};
// nullopt with `why` filled when the fixture did not run or its server is gone.
std::optional<PostgresServer> FixturePostgres(std::string& why);
// Stops and starts the fixture's server (pg_ctl stop -m fast / start); false when it failed.
// A program under Wine cannot run (and wait for) the host's shell: there the reason why not.
std::optional<std::string> WhyPostgresCannotPause();
bool PausePostgres();
bool ResumePostgres();

// What a peer offers; every field that differs between the engines is here.
struct PeerSetup {
    db::ConnectionSettings settings;  // Baglan's settings: opens and selects the fixture database
    db::ConnectionSettings failing;   // settings whose opening fails
    QString failingSecret;            // the password of `failing`, which no message may show
    // A statement that runs but gives no row set; and one with a leading result without rows,
    // empty when the engine takes one statement at a time.
    std::string noRowSet;
    std::string leadingNoRowSetThenSelect;
    // The database folds unquoted names to lower case.
    bool foldsNames = false;
};

// Sets the peer up once per process: its database is made and the fixture rows written.
// Fails (returns nullopt and fills `why`) when the peer's server is not there.
std::optional<PeerSetup> SetUpPeer(Peer peer, std::string& why);

// The fixture rows, as the cases expect them.
inline constexpr const char* kTurkish = "ğüşıöç İĞÜŞÖÇ";
inline constexpr const char* kQuoted = "Kahve 'Özel' %50";
// The picture bytes of S001: every byte value that text handling could damage.
std::string PictureBytes();
// A value long enough to come from ODBC in several parts.
std::string LongText();
std::string LongBytes();

// What Baglan does: lock, settings, open, close the query, select the company database.
void Baglan(db::Database& database, const db::ConnectionSettings& settings);

}  // namespace qz::test
