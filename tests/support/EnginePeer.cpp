/*
 * Prepares the database engines that the same tests run against: SQLite directly and through ODBC,
 * PostgreSQL, and a T-SQL server. SetUpPeer is the entry point: it finds the engine's fixture,
 * builds working and failing connection settings, and makes sure that the fixture rows are
 * written. The rows come from one statement list, adapted by a blob literal function per engine
 * and, for T-SQL, by TsqlDialect. Static flags keep the writing to once per process, and marker
 * files in the T-SQL server's folder carry that over to later processes.
 */
#include "support/EnginePeer.h"

#include "support/SqliteFile.h"

#include "db/OdbcEngine.h"
#include "db/Query.h"
#include "support/Wine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <stdexcept>

#ifndef QZ_PG_STATE_FILE
#error QZ_PG_STATE_FILE must name the state file of the PostgreSQL fixture
#endif
#ifndef QZ_PG_FIXTURE_SCRIPT
#error QZ_PG_FIXTURE_SCRIPT must name the PostgreSQL fixture script
#endif

namespace qz::test {
namespace {

// Two upper-case digits per byte, high half first: the byte E9 gives "E9".
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // A plain char may be signed, and a byte from 80 up would then give a negative index into
        // the digits.
        const auto c = static_cast<unsigned char>(byte);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Makes an SQL text literal by doubling each single quote: it's becomes 'it''s'.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// The fixture rows, written once for every engine; `blobType` and `blob` are the engine's
// binary column type and literal.
std::vector<std::string> FixtureStatements(const std::string& blobType,
                                           std::string (*blob)(const std::string&)) {
    // Each table is dropped before it is created, so the list can be run again on a server that
    // still has the tables. S003 is a row of NULLs apart from its key. Sayilar holds halves of
    // both signs and 3000000000, which is above the 32-bit limit of 2147483647, each as a number
    // and as text.
    return {
        "DROP TABLE IF EXISTS StokKart",
        "CREATE TABLE StokKart (Kod VARCHAR(30), Aciklama VARCHAR(200), Fiyat1 DOUBLE PRECISION, "
        "Birim VARCHAR(10), Kdv INTEGER, Resim " +
            blobType + ")",
        "INSERT INTO StokKart VALUES ('S001', " + Quoted(kTurkish) + ", 12.5, 'KG', 10, " +
            blob(PictureBytes()) + ")",
        "INSERT INTO StokKart VALUES ('S002', " + Quoted(kQuoted) + ", 2.25, 'ADET', 20, NULL)",
        "INSERT INTO StokKart VALUES ('S003', NULL, NULL, NULL, NULL, NULL)",
        "DROP TABLE IF EXISTS Sayilar",
        "CREATE TABLE Sayilar (Sira INTEGER, Deger DOUBLE PRECISION, Metin VARCHAR(20))",
        "INSERT INTO Sayilar VALUES (1, 2.5, '2.5'), (2, 3.5, '3.5'), (3, -2.5, '-2.5'), "
        "(4, 0.5, '0.5'), (5, -0.5, '-0.5'), (6, 1.49, '1.49'), (7, 2.51, '2.51'), "
        "(8, -3.5, '-3.5'), (9, 3000000000, '3000000000')",
        "DROP TABLE IF EXISTS Uzun",
        "CREATE TABLE Uzun (Metin TEXT, Veri " + blobType + ")",
        "INSERT INTO Uzun VALUES (" + Quoted(LongText()) + ", " + blob(LongBytes()) + ")",
    };
}

// The SQLite peers' folder, with QZ_TEST.sqlite holding the fixture rows.
const QString& SqliteFolder() {
    // The static folder lives until the process ends, so the path stays valid for every test that
    // was given it.
    static QTemporaryDir folder;
    // A static's initialiser runs once, so the first call writes the file and later calls only
    // return the path.
    static const bool written = [] {
        WriteSqliteFile(QDir(folder.path()).filePath("QZ_TEST.sqlite"),
                        FixtureStatements("BLOB", SqliteBlob));
        return true;
    }();
    (void)written;
    static const QString path = folder.path();
    return path;
}

// A port has at most five digits, so the buffer of eight is enough; to_chars adds no terminator,
// hence the explicit length. The odbc: prefix belongs to the server text of the settings;
// TsqlAdmin passes its string to the engine without it.
QString PostgresConnection(int port) {
    char digits[8];
    const auto end = std::to_chars(digits, digits + sizeof digits, port).ptr;
    return QStringLiteral("odbc:Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=") +
           QString::fromLatin1(digits, end - digits) + QStringLiteral(";Database=QZ_ADMIN");
}

// The sysadmin's connection to the T-SQL server, without any database selected.
std::unique_ptr<db::OdbcEngine> TsqlAdmin(const TsqlServer& server) {
    // The port is filled in first, then user and password in one call, so a percent sign and digit
    // inside the user name are not taken for a place marker. The braces let the password contain a
    // semicolon.
    const QString connection = QStringLiteral(
                                   "Driver={FreeTDS};Server=127.0.0.1;Port=%1;UID=%2;PWD={%3};"
                                   "TDS_Version=7.4;ClientCharset=UTF-8")
                                   .arg(server.port)
                                   .arg(server.user, server.password);
    return std::make_unique<db::OdbcEngine>(connection, db::OdbcEngine::Selection::WhenSqlServer,
                                            server.password, db::Timeouts{});
}

// Whether `sql` with the one parameter gives any row.
bool AnyRow(db::OdbcEngine& engine, const std::string& sql, const std::string& parameter) {
    // No cursor counts as no row. The loop reads on to the last row even after the first has
    // settled the answer.
    std::unique_ptr<db::Cursor> cursor = engine.open(sql, {parameter});
    db::Row row;
    bool found = false;
    while (cursor && cursor->fetch(row)) {
        found = true;
    }
    return found;
}

}  // namespace

std::string PeerName(Peer peer) {
    switch (peer) {
        case Peer::Sqlite:
            return "Sqlite";
        case Peer::SqliteOdbc:
            return "SqliteOdbc";
        case Peer::Postgres:
            return "Postgres";
        case Peer::Tsql:
            return "Tsql";
    }
    return "?";
}

// The eight-byte PNG signature followed by each byte value once, 264 bytes in all. Zero bytes,
// quotes and line breaks among them show up any handling of the picture as text.
std::string PictureBytes() {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

// 12003 characters but 18003 bytes in UTF-8, as ğ takes two bytes, so a mix-up of the two lengths
// is noticed. The closing SON shows whether the end arrived.
std::string LongText() {
    std::string text;
    for (int i = 0; i < 12000; ++i) {
        text += (i % 2 == 0) ? "ğ" : "a";
    }
    return text + "SON";
}

std::string LongBytes() {
    std::string bytes(150000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The i / 256 term shifts the pattern by one from each block of 256 bytes to the next:
        // byte 0 is 0 and byte 256 is 1. Without it all blocks would be equal and a lost or
        // repeated one would be harder to notice.
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    return bytes;
}

std::optional<PostgresServer> FixturePostgres(std::string& why) {
    const auto state = ReadFixtureState(QStringLiteral(QZ_PG_STATE_FILE));
    if (!state) {
        why = "the PostgreSQL fixture is not running (no state file " +
              std::string(QZ_PG_STATE_FILE) +
              "); run the tests through ctest, whose fixture test db_postgres_start starts it";
        return std::nullopt;
    }
    // A key that the state file lacks reads as empty text instead of failing.
    const auto get = [&](const char* key) {
        const auto found = state->find(key);
        return found == state->end() ? std::string() : found->second;
    };
    PostgresServer server;
    const std::string port = get("PORT");
    // Empty or non-numeric text leaves the port as it was; the test for 0 below relies on
    // PostgresServer starting out with port 0.
    std::from_chars(port.data(), port.data() + port.size(), server.port);
    server.user = QString::fromStdString(get("USER"));
    server.password = QString::fromStdString(get("PASSWORD"));
    if (server.port == 0) {
        why = "the PostgreSQL fixture's state file names no port";
        return std::nullopt;
    }
    return server;
}

// An empty result means that the server can be paused; otherwise the text is the reason it cannot.
std::optional<std::string> WhyServerCannotPause() {
    if (test::UnderWine()) {
        return "a program under Wine cannot run the host's fixture script to stop and start the "
               "server";
    }
    return std::nullopt;
}

// Every peer other than Tsql ends up at the PostgreSQL script, so this is meant for peers that
// have a server. ResumeServer makes the same choice.
bool PauseServer(Peer peer) {
    if (peer == Peer::Tsql) {
        return PauseTsql();
    }
    return RunFixtureScript(QStringLiteral(QZ_PG_FIXTURE_SCRIPT), QStringLiteral("pause"),
                            QStringLiteral(QZ_PG_STATE_FILE));
}

bool ResumeServer(Peer peer) {
    if (peer == Peer::Tsql) {
        return ResumeTsql();
    }
    return RunFixtureScript(QStringLiteral(QZ_PG_FIXTURE_SCRIPT), QStringLiteral("resume"),
                            QStringLiteral(QZ_PG_STATE_FILE));
}

// Only T-SQL can count as absent. A PostgreSQL fixture that is not running is reported by
// SetUpPeer as a failure with its reason instead.
std::optional<std::string> PeerAbsence(Peer peer) {
    if (peer != Peer::Tsql) {
        return std::nullopt;
    }
    TsqlFixture fixture = FixtureTsql();
    if (!fixture.absent) {
        return std::nullopt;
    }
    return fixture.why;
}

// Uses the login that WriteTsqlDatabases creates, which is granted SELECT only, not the
// administrator's account. A comma separates host and port, as SQL Server expects.
db::ConnectionSettings TsqlSettings(const TsqlServer& server, const QString& company) {
    return {QStringLiteral("127.0.0.1,") + QString::number(server.port),
            QString::fromLatin1(kTsqlLogin), QString::fromUtf8(kTsqlPassword), company};
}

// Turns a fixture statement into T-SQL. Only a statement that begins with CREATE TABLE has its
// types replaced; in any other the text literals are changed, so an INSERT never has a word of its
// data mistaken for a type.
std::string TsqlDialect(const std::string& statement) {
    if (statement.rfind("CREATE TABLE", 0) == 0) {
        // VARCHAR(30) becomes NVARCHAR(30) with a binary collation, under which text compares by
        // code and so by case. The word boundary keeps the pattern from matching inside an
        // NVARCHAR already there, and the digits it asks for leave VARBINARY(MAX) alone.
        static const std::vector<std::pair<std::regex, std::string>> types = {
            {std::regex(R"(\bVARCHAR\((\d+)\))"), "NVARCHAR($1) COLLATE Latin1_General_BIN2"},
            {std::regex(R"(\bTEXT\b)"), "NVARCHAR(MAX) COLLATE Latin1_General_BIN2"},
            {std::regex(R"(\bDOUBLE PRECISION\b|\bNUMERIC\(\d+,\d+\))"), "FLOAT"},
            {std::regex(R"(\bINTEGER\b)"), "INT"},
        };
        std::string out = statement;
        for (const auto& [pattern, replacement] : types) {
            out = std::regex_replace(out, pattern, replacement);
        }
        return out;
    }
    // Every text literal becomes a national one, so that Turkish letters survive.
    std::string out;
    // Tells an opening quote, which gets the N, from a closing one. A doubled quote inside a
    // literal is copied as a pair and skipped, so 'it''s' becomes N'it''s' and not two literals.
    bool inLiteral = false;
    for (std::size_t i = 0; i < statement.size(); ++i) {
        const char c = statement[i];
        if (c == '\'') {
            if (!inLiteral) {
                out += 'N';
                inLiteral = true;
            } else if (i + 1 < statement.size() && statement[i + 1] == '\'') {
                out += "''";
                ++i;
                continue;
            } else {
                inLiteral = false;
            }
        }
        out += c;
    }
    return out;
}

std::string SqliteBlob(const std::string& bytes) {
    return "X'" + Hex(bytes) + "'";
}
// PostgreSQL has no X'...' literal for bytea, so the hexadecimal text is converted by the server.
std::string PostgresBlob(const std::string& bytes) {
    return "decode('" + Hex(bytes) + "', 'hex')";
}

std::string TsqlBlob(const std::string& bytes) {
    // The T-SQL binary literal has no quotes: bytes 00 FF give 0x00FF, and a bare 0x is the empty
    // value.
    return bytes.empty() ? "0x" : "0x" + Hex(bytes);
}

void WriteTsqlDatabases(const TsqlServer& server, const CompanyStatements& companies) {
    // The server lives as long as its folder: a file there tells what this run wrote already.
    std::vector<std::pair<QString, const CompanyStatements::value_type*>> pending;
    // The marker's name contains a hash of all the company's statements, so a changed fixture
    // looks for another file and is written again.
    for (const auto& company : companies) {
        std::string all;
        for (const std::string& sql : company.second) {
            all += sql;
            all += '\n';
        }
        const QString marker =
            QDir(server.folder)
                .filePath(QString::fromStdString("written-QZ_" + company.first + "-" +
                                                 std::to_string(std::hash<std::string>{}(all))));
        if (!QFile::exists(marker)) {
            // The pointers refer into the caller's companies, which outlive this call.
            pending.emplace_back(marker, &company);
        }
    }
    // With nothing to write, no administrator connection is opened.
    if (pending.empty()) {
        return;
    }
    const std::unique_ptr<db::OdbcEngine> admin = TsqlAdmin(server);
    // The login belongs to the whole server, so one check before the loop serves all companies.
    if (!AnyRow(*admin, "SELECT name FROM sys.server_principals WHERE name = ?", kTsqlLogin)) {
        admin->execute(
            std::string("CREATE LOGIN ") + kTsqlLogin + " WITH PASSWORD = '" + kTsqlPassword + "'",
            {});
    }
    for (const auto& [marker, company] : pending) {
        const std::string database = "QZ_" + company->first;
        if (!AnyRow(*admin, "SELECT name FROM sys.databases WHERE LOWER(name) = LOWER(?)",
                    database)) {
            admin->execute("CREATE DATABASE [" + database + "]", {});
        }
        // USE stays in force on this connection, so the user, the tables and the grant below all
        // land in the company's database. It must therefore come after CREATE DATABASE and before
        // them.
        admin->execute("USE [" + database + "]", {});
        // Unlike the login, the user exists per database and has to be checked in each one.
        if (!AnyRow(*admin, "SELECT name FROM sys.database_principals WHERE name = ?",
                    kTsqlLogin)) {
            admin->execute(std::string("CREATE USER ") + kTsqlLogin + " FOR LOGIN " + kTsqlLogin,
                           {});
        }
        for (const std::string& sql : company->second) {
            admin->execute(TsqlDialect(sql), {});
        }
        admin->execute(std::string("GRANT SELECT ON SCHEMA::dbo TO ") + kTsqlLogin, {});
        // Written last: if a statement throws, no marker appears and the next run repeats the
        // company, which the existence checks and the DROP TABLE statements allow.
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write " + marker.toStdString());
        }
    }
}

// Returns the complete setup, or nothing with the reason in why. The settings are given as server,
// user, password and company. The SQLite and T-SQL cases return from inside the switch, while
// PostgreSQL continues after it.
std::optional<PeerSetup> SetUpPeer(Peer peer, std::string& why) {
    PeerSetup setup;
    switch (peer) {
        case Peer::Sqlite:
            setup.settings = {QStringLiteral("sqlite:") + SqliteFolder(), {}, {}, "TEST"};
            // Points to a folder that does not exist, so opening the company has to fail.
            setup.failing = {
                QStringLiteral("sqlite:") + SqliteFolder() + "/missing", {}, {}, "TEST"};
            setup.noRowSet = "PRAGMA cache_size = 2000";
            setup.leadingNoRowSetThenSelect =
                "PRAGMA cache_size = 2000; SELECT Kod FROM StokKart WHERE Kod = 'S001'";
            setup.missingTableSqliteCode = 1;  // SQLITE_ERROR
            return setup;
        case Peer::SqliteOdbc:
            // The ODBC driver is the host's: under Wine it wants the Unix path.
            setup.settings = {QStringLiteral("odbc:Driver=SQLite3;Database=") +
                                  test::HostPath(SqliteFolder()) + "/QZ_TEST.sqlite",
                              {},
                              {},
                              "TEST"};
            setup.failing = {QStringLiteral("odbc:Driver=SQLite3;Database=") +
                                 test::HostPath(SqliteFolder()) + "/missing/QZ_TEST.sqlite",
                             {},
                             {},
                             "TEST"};
            setup.noRowSet = "PRAGMA cache_size = 2000";
            // The driver takes one statement at a time.
            setup.missingTableState = QStringLiteral("HY000");
            return setup;
        case Peer::Postgres:
            break;
        case Peer::Tsql: {
            const TsqlFixture fixture = FixtureTsql();
            if (!fixture.server) {
                why = fixture.why;
                return std::nullopt;
            }
            setup.settings = TsqlSettings(*fixture.server, "TEST");
            // The wrong password contains a semicolon and a closing brace, both of which have a
            // meaning in an ODBC connection string.
            setup.failingSecret = QStringLiteral("Yanlis;Parola}42");
            setup.failing = setup.settings;
            setup.failing.password = setup.failingSecret;
            setup.noRowSet = "SET NOCOUNT ON";
            setup.leadingNoRowSetThenSelect =
                "SET NOCOUNT ON; SELECT Kod FROM StokKart WHERE Kod = 'S001'";
            setup.missingTableState = QStringLiteral("42000");
            // Set only after the writing succeeded, so a later call in the same process tries
            // again after a failure.
            static bool written = false;
            if (!written) {
                try {
                    WriteTsqlDatabases(*fixture.server,
                                       {{"TEST", FixtureStatements("VARBINARY(MAX)", TsqlBlob)}});
                } catch (const std::exception& e) {
                    why = std::string("cannot write the T-SQL fixture rows: ") + e.what();
                    return std::nullopt;
                }
                written = true;
            }
            return setup;
        }
    }
    // The break in the PostgreSQL case leads here; on failure FixturePostgres has already filled
    // in why.
    const std::optional<PostgresServer> server = FixturePostgres(why);
    if (!server) {
        return std::nullopt;
    }
    setup.settings = {PostgresConnection(server->port), server->user, server->password, "TEST"};
    setup.failingSecret = QStringLiteral("Yanlis;Parola}42");
    setup.failing = {PostgresConnection(server->port), server->user, setup.failingSecret, "TEST"};
    setup.noRowSet = "SET client_min_messages TO warning";
    setup.leadingNoRowSetThenSelect =
        "SET client_min_messages TO warning; SELECT Kod FROM StokKart WHERE Kod = 'S001'";
    // PostgreSQL turns unquoted names into lower case, so StokKart comes back as stokkart.
    setup.foldsNames = true;
    setup.missingTableState = QStringLiteral("42P01");
    // Written once per process, through the layer under test.
    static bool written = false;
    if (!written) {
        db::Database database;
        try {
            auto session = database.lock();
            // The company must be open before the session's query can run the statements, which
            // are executed one by one.
            session.openCompany(setup.settings);
            for (const std::string& sql : FixtureStatements("BYTEA", PostgresBlob)) {
                session.query().setSql(sql);
                session.query().execSql();
            }
        } catch (const std::exception& e) {
            why = std::string("cannot write the PostgreSQL fixture rows: ") + e.what();
            return std::nullopt;
        }
        written = true;
    }
    return setup;
}

}  // namespace qz::test
