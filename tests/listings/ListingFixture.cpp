/*
 * Builds the databases that the listing cases read and hands out the settings that lead the
 * service to them. The statements for each company come from one shared text with the engine's
 * blob type and blob literals filled in, so every engine holds the same rows. The first request
 * for a peer writes that engine's databases for all the companies; later requests in the same
 * process reuse them through function-local statics. The SQLite peers share files in a temporary
 * folder, while PostgreSQL and T-SQL need a running server and report its absence through `why`.
 */
#include "ListingFixture.h"

#include "support/EnginePeer.h"

#include "db/Database.h"
#include "db/Query.h"
#include "support/Wine.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qz::test {
namespace {

// What differs between the engines in the fixture's DDL and literals; everything else is one text.
struct EngineTexts {
    const char* blobType;
    // The result is spliced straight into a VALUES list, so it must be a complete literal with its
    // own quoting.
    std::string (*blob)(const std::string& bytes);
};

const EngineTexts kSqliteTexts{"BLOB", SqliteBlob};
const EngineTexts kPostgresTexts{"BYTEA", PostgresBlob};
const EngineTexts kTsqlTexts{"VARBINARY(MAX)", TsqlBlob};

// Each company's statements begin with these five drops, so writing into a database left by an
// earlier run ends with the same rows instead of failing at CREATE TABLE. All five are sent even
// for the companies that create just the stock tables; IF EXISTS lets the absent ones pass.
std::vector<std::string> DropTables() {
    std::vector<std::string> out;
    for (const char* table : {"StokKart", "StokKal", "CariKart", "CariIslem", "Plasiyerler"}) {
        out.push_back(std::string("DROP TABLE IF EXISTS ") + table);
    }
    return out;
}

// No key and no NOT NULL: CompanyRows needs several rows for one code and NULL on either side.
const char* kStokKal =
    "CREATE TABLE StokKal (Skodu VARCHAR(30), Giren DOUBLE PRECISION, "
    "Cikan DOUBLE PRECISION)";

std::vector<std::string> CompanyRows(const EngineTexts& e) {
    std::vector<std::string> out = DropTables();
    // The rows are edge cases, and the expected documents depend on their values. KALEM01 has
    // 3.125 in and 0 out, so 3.125 remains; S005 has 24 in and 30 out in two rows whose other side
    // is NULL, a net of -6 once NULL counts as zero; X999 moves without having a card. Account
    // 120.001 comes to 1000 - 250.25 = 749.75, and 120.003 has no movement at all.
    const std::vector<std::string> rows = {
        "CREATE TABLE StokKart (Kod VARCHAR(30), Aciklama VARCHAR(200), Fiyat1 DOUBLE PRECISION, "
        "Birim VARCHAR(10), Kdv INTEGER, Resim " +
            std::string(e.blobType) + ")",
        // Not in description order, so that only ORDER BY makes the order.
        "INSERT INTO StokKart VALUES ('S002', 'Tükenmez KALEM', 2.25, 'KOLİ', 20, NULL)",
        "INSERT INTO StokKart VALUES ('S001', 'Kuzu Ciğer ''Özel'' Kesim', 12.5, 'KG', 1, " +
            e.blob(PictureBytes()) + ")",
        "INSERT INTO StokKart VALUES ('S006', 'Çiçek Balı ğüşıöç İĞÜŞÖÇ', 150, 'KG', 1, NULL)",
        "INSERT INTO StokKart VALUES ('S004', NULL, 99.9, 'ADET', 20, NULL)",
        "INSERT INTO StokKart VALUES ('S005', '%100 Pamuk \"Lüks\" Havlu', 1.005, 'ADET', 10, "
        "NULL)",
        "INSERT INTO StokKart VALUES ('KALEM02', 'KALEM Kutusu', 0.5, 'ADET', 20, " +
            e.blob(SmallPicture()) + ")",
        "INSERT INTO StokKart VALUES (NULL, 'Zeytin Kodsuz', 5, 'ADET', 20, NULL)",
        "INSERT INTO StokKart VALUES ('S003', 'Numune <b>Ürün</b> & Co', NULL, NULL, NULL, NULL)",
        "INSERT INTO StokKart VALUES (NULL, NULL, 7, 'ADET', 20, NULL)",
        "INSERT INTO StokKart VALUES ('KALEM01', 'Defter 100 Yaprak', 45, 'ADET', 20, NULL)",
        kStokKal,
        "INSERT INTO StokKal VALUES ('S001', 10, 2.5)",
        "INSERT INTO StokKal VALUES ('S005', 24, NULL)",
        "INSERT INTO StokKal VALUES ('S005', NULL, 30)",
        "INSERT INTO StokKal VALUES ('KALEM01', 3.125, 0)",
        "INSERT INTO StokKal VALUES ('S002', 1, 1)",
        "INSERT INTO StokKal VALUES ('S006', 2, 0.5)",
        "INSERT INTO StokKal VALUES ('S006', 1, 0)",
        "INSERT INTO StokKal VALUES ('X999', 10, 0)",
        "CREATE TABLE CariKart (Kod VARCHAR(30), Unvan VARCHAR(200), Gsm VARCHAR(20), "
        "Bakiye NUMERIC(18,2))",
        // Every stored Bakiye is wrong: the listing works the balance out.
        "INSERT INTO CariKart VALUES ('120.003', 'Hareketsiz Müşteri Ticaret', '0555 000 00 00', "
        "5000)",
        "INSERT INTO CariKart VALUES ('120.001', 'Akdeniz Gıda Ltd. Şti.', '0532 111 22 33', "
        "99999)",
        "INSERT INTO CariKart VALUES ('120.006', 'Şükrü Öğüt Çiçekçilik', '0542 777 66 55', 7)",
        "INSERT INTO CariKart VALUES ('120.004', NULL, '0544 999 88 77', 10)",
        "INSERT INTO CariKart VALUES ('120.005', 'Ali''nin Bakkalı', '0533 444 55 66', -1)",
        "INSERT INTO CariKart VALUES ('120.002', 'Alacaklı Nakliyat A.Ş.', NULL, 0)",
        "CREATE TABLE CariIslem (CariKod VARCHAR(30), Borc NUMERIC(18,2), Alacak NUMERIC(18,2))",
        "INSERT INTO CariIslem VALUES ('120.001', 1000, 0)",
        "INSERT INTO CariIslem VALUES ('120.001', 0, 250.25)",
        "INSERT INTO CariIslem VALUES ('120.002', 100, NULL)",
        "INSERT INTO CariIslem VALUES ('120.002', NULL, 220.5)",
        "INSERT INTO CariIslem VALUES ('120.004', 10, 0)",
        "INSERT INTO CariIslem VALUES ('120.005', 75.5, 0)",
        "INSERT INTO CariIslem VALUES ('120.006', 0.1, 0)",
        "INSERT INTO CariIslem VALUES ('120.006', 0.2, 0)",
        "CREATE TABLE Plasiyerler (Id INTEGER, Kod VARCHAR(20), Parola VARCHAR(40))",
        // Id 6 first: the reply's order comes from ORDER BY Id, not from the table.
        "INSERT INTO Plasiyerler VALUES (6, 'P02', 'yedek')",
        "INSERT INTO Plasiyerler VALUES (1, 'P01', '1234')",
        "INSERT INTO Plasiyerler VALUES (2, 'P02', 'gizli')",
        "INSERT INTO Plasiyerler VALUES (3, 'P03', 'Şifre1')",
        "INSERT INTO Plasiyerler VALUES (4, 'P04', '')",
        "INSERT INTO Plasiyerler VALUES (5, 'P%', 'yuzde')",
        "INSERT INTO Plasiyerler VALUES (7, 'P07', 'Ğifre1')",
    };
    // Order counts: the drops come first, and each CREATE TABLE stands ahead of the inserts into
    // its table.
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// The stock tables match those of CompanyRows except for Birim. StokKal is created although it
// stays empty, so that column is the one thing a stock listing can miss here.
std::vector<std::string> MissingColumnRows(const EngineTexts& e) {
    std::vector<std::string> out = DropTables();
    out.push_back(
        "CREATE TABLE StokKart (Kod VARCHAR(30), Aciklama VARCHAR(200), "
        "Fiyat1 DOUBLE PRECISION, Kdv INTEGER, Resim " +
        std::string(e.blobType) + ")");
    out.push_back("INSERT INTO StokKart VALUES ('B1', 'Birimsiz', 1, 20, NULL)");
    out.push_back(kStokKal);
    return out;
}

// Kdv is VARCHAR here, since an INTEGER column could not hold the text 'yok'. By description the
// rows run Birinci, İkinci, Şeker, so two good rows come before the bad one, although the bad one
// is inserted first.
std::vector<std::string> BadNumberRows(const EngineTexts& e) {
    std::vector<std::string> out = DropTables();
    out.push_back(
        "CREATE TABLE StokKart (Kod VARCHAR(30), Aciklama VARCHAR(200), "
        "Fiyat1 DOUBLE PRECISION, Birim VARCHAR(10), Kdv VARCHAR(10), Resim " +
        std::string(e.blobType) + ")");
    out.push_back("INSERT INTO StokKart VALUES ('H3', 'Şeker', 3, 'ADET', 'yok', NULL)");
    out.push_back("INSERT INTO StokKart VALUES ('H1', 'Birinci', 1, 'ADET', '10', " +
                  e.blob(SmallPicture()) + ")");
    out.push_back("INSERT INTO StokKart VALUES ('H2', 'İkinci', 2.5, 'KG', '20', NULL)");
    out.push_back(kStokKal);
    out.push_back("INSERT INTO StokKal VALUES ('H1', 4, 1)");
    return out;
}

// Compares the text, not the pointers. A name that is neither of the two special companies gets
// the full rows.
std::vector<std::string> RowsOf(const std::string& company, const EngineTexts& e) {
    if (company == kMissingColumnCompany) {
        return MissingColumnRows(e);
    }
    if (company == kBadNumberCompany) {
        return BadNumberRows(e);
    }
    return CompanyRows(e);
}

const std::vector<std::string>& Companies() {
    static const std::vector<std::string> all = {kCompany, kMissingColumnCompany,
                                                 kBadNumberCompany};
    return all;
}

// The folder of the SQLite peers, one QZ_<company>.sqlite per company.
const QString& SqliteFolder() {
    // Must be declared before `path`, whose initializer writes into it. Being static, the folder
    // lasts until the process ends and is then removed with its files.
    static QTemporaryDir folder;
    // The initializer runs on the first call only, which is what writes the files once per
    // process.
    static const QString path = [] {
        // The file name is a contract with ListingSettings: its ODBC form spells out
        // QZ_<company>.sqlite, while its sqlite: form gives the folder and leaves the company to
        // the separate field.
        for (const std::string& company : Companies()) {
            WriteSqliteFile(
                QDir(folder.path()).filePath(QString::fromStdString("QZ_" + company + ".sqlite")),
                RowsOf(company, kSqliteTexts));
        }
        return folder.path();
    }();
    return path;
}

QString PostgresServerSetting(int port, const std::string& database) {
    return QStringLiteral(
               "odbc:Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=%1;"
               "Database=%2")
        .arg(port)
        .arg(QString::fromStdString(database));
}

// Leaves the web settings at their defaults; ListingTest::startOn puts the port in afterwards.
StoredSettings Settings(QString server, QString user, QString password, const char* company) {
    StoredSettings values;
    values.server = std::move(server);
    values.user = std::move(user);
    values.password = std::move(password);
    values.company = QString::fromLatin1(company);
    return values;
}

// One database per company on the fixture's server, made through the layer under test.
void WritePostgresDatabases(const PostgresServer& server) {
    // CREATE DATABASE has to be sent over a connection to some existing database. QZ_ADMIN plays
    // that part, so it must be there before this runs.
    db::Database adminDatabase;
    auto admin = adminDatabase.lock();
    admin.openCompany(
        {PostgresServerSetting(server.port, "QZ_ADMIN"), server.user, server.password, "ADMIN"});
    for (const std::string& company : Companies()) {
        const std::string name = "QZ_" + company;
        // PostgreSQL has no IF NOT EXISTS for CREATE DATABASE, so the catalogue is asked first; a
        // database from an earlier run is kept and refilled.
        admin.query().setSql("SELECT datname FROM pg_database WHERE datname = :name");
        admin.query().bindText("name", name);
        admin.query().open();
        if (admin.query().eof()) {
            // The quotes keep the capitals. Unquoted, QZ_LISTE would be folded to qz_liste, and
            // neither the lookup above nor the connection below would find it.
            admin.query().setSql("CREATE DATABASE \"" + name + "\"");
            admin.query().execSql();
        }
        // A PostgreSQL connection is bound to one database, so each company needs a connection of
        // its own besides the admin one.
        db::Database database;
        auto session = database.lock();
        session.openCompany({PostgresServerSetting(server.port, name), server.user, server.password,
                             QString::fromStdString(company)});
        for (const std::string& sql : RowsOf(company, kPostgresTexts)) {
            session.query().setSql(sql);
            session.query().execSql();
        }
    }
}

}  // namespace

std::string SmallPicture() {
    // The length is given because the first byte is zero: built from the bare literal, the string
    // would end there and be empty.
    return std::string("\x00\xff\x10", 3);
}

// The SQLite peers and T-SQL return from inside the switch; PostgreSQL breaks out of it and is
// handled below.
std::optional<StoredSettings> ListingSettings(Peer peer, const char* company, std::string& why) {
    switch (peer) {
        case Peer::Sqlite:
            return Settings(QStringLiteral("sqlite:") + SqliteFolder(), {}, {}, company);
        case Peer::SqliteOdbc:
            // The ODBC driver is the host's: under Wine it wants the Unix path.
            return Settings(QStringLiteral("odbc:Driver=SQLite3;Database=") +
                                test::HostPath(SqliteFolder()) + QStringLiteral("/QZ_") +
                                QString::fromLatin1(company) + QStringLiteral(".sqlite"),
                            {}, {}, company);
        case Peer::Postgres:
            break;
        case Peer::Tsql: {
            const TsqlFixture fixture = FixtureTsql();
            if (!fixture.server) {
                why = fixture.why;
                return std::nullopt;
            }
            // Set only after every database is written, so a failure is reported through `why` and
            // the next call tries again from the drops.
            static bool written = false;
            if (!written) {
                try {
                    CompanyStatements companies;
                    for (const std::string& name : Companies()) {
                        companies.emplace_back(name, RowsOf(name, kTsqlTexts));
                    }
                    WriteTsqlDatabases(*fixture.server, companies);
                } catch (const std::exception& e) {
                    why = std::string("cannot write the T-SQL listing databases: ") + e.what();
                    return std::nullopt;
                }
                written = true;
            }
            // The company goes in twice: once to form the connection settings, and once as the
            // stored company field.
            const db::ConnectionSettings settings =
                TsqlSettings(*fixture.server, QString::fromLatin1(company));
            return Settings(settings.server, settings.user, settings.password, company);
        }
    }
    const std::optional<PostgresServer> server = FixturePostgres(why);
    if (!server) {
        return std::nullopt;
    }
    // A flag of its own, apart from the T-SQL one, because a process may run the cases of both
    // servers.
    static bool written = false;
    if (!written) {
        try {
            WritePostgresDatabases(*server);
        } catch (const std::exception& e) {
            why = std::string("cannot write the PostgreSQL listing databases: ") + e.what();
            return std::nullopt;
        }
        written = true;
    }
    return Settings(PostgresServerSetting(server->port, "QZ_" + std::string(company)), server->user,
                    server->password, company);
}

// Starts from the working settings, so the real server must be present and its databases get
// written even though the result points elsewhere. User, password and company stay valid, which
// leaves the port as the only reason to fail. Meant for the two server peers: whatever is not
// T-SQL gets a PostgreSQL connection string.
std::optional<StoredSettings> ListingSettingsOnPort(Peer peer, int port, std::string& why) {
    std::optional<StoredSettings> values = ListingSettings(peer, kCompany, why);
    if (!values) {
        return std::nullopt;
    }
    if (peer == Peer::Tsql) {
        values->server = QStringLiteral("127.0.0.1,") + QString::number(port);
    } else {
        values->server = PostgresServerSetting(port, "QZ_" + std::string(kCompany));
    }
    return values;
}

}  // namespace qz::test
