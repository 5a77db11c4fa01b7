#pragma once

#include "db/Connection.h"
#include "db/Database.h"
#include "support/FixtureServers.h"
#include "support/SqliteFile.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qz::test {

// The real engines every db-layer case runs against, with the same rows. Tsql is a server that
// speaks T-SQL over TDS, reached through the SQL Server form of the server setting (FreeTDS).
enum class Peer { Sqlite, SqliteOdbc, Postgres, Tsql };

std::string PeerName(Peer peer);
inline void PrintTo(Peer peer, std::ostream* out) {
    *out << PeerName(peer);
}
// The name of a case of every peer.
inline std::string PeerCaseName(const ::testing::TestParamInfo<Peer>& info) {
    return PeerName(info.param);
}

// Runs the cases of `suite` once against every peer.
#define QZ_INSTANTIATE_FOR_EVERY_PEER(suite)                                      \
    INSTANTIATE_TEST_SUITE_P(                                                     \
        Engines, suite,                                                           \
        ::testing::Values(::qz::test::Peer::Sqlite, ::qz::test::Peer::SqliteOdbc, \
                          ::qz::test::Peer::Postgres, ::qz::test::Peer::Tsql),    \
        ::qz::test::PeerCaseName)

// The throw-away PostgreSQL server of the CTest fixture, read from its state file.
struct PostgresServer {
    int port = 0;
    QString user;
    QString password;
};
// nullopt with `why` filled when the fixture did not run or its server is gone.
std::optional<PostgresServer> FixturePostgres(std::string& why);
// Stops and starts the server of a peer's fixture (PostgreSQL or T-SQL); false when it failed.
// A program under Wine cannot run (and wait for) the host's shell: there the reason why not.
std::optional<std::string> WhyServerCannotPause();
bool PauseServer(Peer peer);
bool ResumeServer(Peer peer);
// Stops the server of a peer's fixture for as long as it lives: whatever a case does meanwhile,
// the server runs again for the cases after it.
class ServerPause {
  public:
    explicit ServerPause(Peer peer) : peer_(peer), paused_(PauseServer(peer)) {}
    ~ServerPause() { ResumeServer(peer_); }
    ServerPause(const ServerPause&) = delete;
    ServerPause& operator=(const ServerPause&) = delete;

    bool paused() const { return paused_; }
    // Starts the server again before the end; false when that failed.
    bool resume() { return ResumeServer(peer_); }

  private:
    Peer peer_;
    bool paused_;
};

// Why the peer's cases skip on this machine: only the T-SQL server may be absent (it comes from the
// shared folder beside the checkout). Nothing when the peer is meant to be there.
std::optional<std::string> PeerAbsence(Peer peer);

// The login of the T-SQL cases, made by the set-up: its password holds what a connection string
// must carry quoted.
inline constexpr const char* kTsqlLogin = "qz_kullanici";
inline constexpr const char* kTsqlPassword = "Gizli;Par}ola=1";
// The service's own SQL Server form: "127.0.0.1,PORT", the login, and the company.
db::ConnectionSettings TsqlSettings(const TsqlServer& server, const QString& company);
// Makes the databases "QZ_" + company on the T-SQL server (as its sysadmin) with the login as a
// reader, and runs each company's statements there, turned into T-SQL by TsqlDialect. What an
// earlier process of this run wrote is not written again.
using CompanyStatements = std::vector<std::pair<std::string, std::vector<std::string>>>;
void WriteTsqlDatabases(const TsqlServer& server, const CompanyStatements& companies);
// A fixture statement as the ERP's tables have it on SQL Server: NVARCHAR texts (compared by
// code point, as the other engines' fixtures compare bytes), FLOAT numbers, INT whole numbers,
// N'' literals.
std::string TsqlDialect(const std::string& statement);
// Binary literals of the engines: SQLite's X'..', PostgreSQL's decode('..', 'hex'), T-SQL's 0x...
std::string SqliteBlob(const std::string& bytes);
std::string PostgresBlob(const std::string& bytes);
std::string TsqlBlob(const std::string& bytes);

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
    // What the engine says, beside its message, of a statement on a table that does not exist:
    // the SQLSTATE of an ODBC driver, SQLite's result code.
    QString missingTableState;
    int missingTableSqliteCode = 0;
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

}  // namespace qz::test
