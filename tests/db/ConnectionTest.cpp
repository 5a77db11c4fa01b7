#include "PeerTest.h"

#include "base/Exception.h"
#include "db/Query.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace qz::test {
namespace {

// Counts the connection's notifications the way the window's two handlers log them.
struct Notifications {
    int connectComplete = 0;
    int disconnect = 0;
    void watch(db::Connection& connection) {
        connection.setOnConnectComplete([this] { ++connectComplete; });
        connection.setOnDisconnect([this] { ++disconnect; });
    }
};

class ConnectionTest : public ::testing::TestWithParam<Peer> {
  protected:
    void SetUp() override {
        if (const std::optional<std::string> absent = PeerAbsence(GetParam())) {
            GTEST_SKIP() << *absent;
        }
        std::string why;
        std::optional<PeerSetup> setup = SetUpPeer(GetParam(), why);
        ASSERT_TRUE(setup.has_value()) << why;
        peer_ = *setup;
        notifications_.watch(database_.ADOConnection1);
    }
    PeerSetup peer_;
    db::Database database_;
    Notifications notifications_;
};

TEST_P(ConnectionTest, NotifiesEveryOpeningAndOnlyAnOpenClosing) {
    database_.ADOConnection1.close();
    EXPECT_EQ(notifications_.disconnect, 0) << "closing a closed connection";

    ASSERT_NO_THROW(Baglan(database_, peer_.settings));
    EXPECT_EQ(notifications_.connectComplete, 1);
    EXPECT_TRUE(database_.ADOConnection1.connected());
    // Opening an open connection is no new attempt.
    database_.ADOConnection1.open();
    EXPECT_EQ(notifications_.connectComplete, 1);

    database_.ADOConnection1.close();
    EXPECT_EQ(notifications_.disconnect, 1);
    EXPECT_FALSE(database_.ADOConnection1.connected());
    database_.ADOConnection1.close();
    EXPECT_EQ(notifications_.disconnect, 1);
}

TEST_P(ConnectionTest, FailedOpeningNotifiesAndCarriesTheDriversMessage) {
    database_.ADOConnection1.setSettings(peer_.failing);
    try {
        database_.ADOConnection1.open();
        ADD_FAILURE() << "the failing settings opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.className(), kProviderError);
        EXPECT_FALSE(e.message().trimmed().isEmpty());
        if (!peer_.failingSecret.isEmpty()) {
            EXPECT_FALSE(e.message().contains(peer_.failingSecret)) << e.what();
        }
        std::cout << PeerName(GetParam()) << " says: " << e.what() << "\n";
    }
    EXPECT_EQ(notifications_.connectComplete, 1);
    EXPECT_FALSE(database_.ADOConnection1.connected());
    database_.ADOConnection1.close();
    EXPECT_EQ(notifications_.disconnect, 0);
}

TEST_P(ConnectionTest, QueryOnAClosedConnectionOpensIt) {
    ASSERT_NO_THROW(Baglan(database_, peer_.settings));
    database_.ADOConnection1.close();
    ASSERT_EQ(notifications_.disconnect, 1);
    db::Query& query = database_.ADOQuery1;
    query.setSql("SELECT Kod FROM StokKart WHERE Kod = :k");
    query.bindText("k", "S002");
    query.open();
    EXPECT_EQ(notifications_.connectComplete, 2);
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.fieldByName("Kod").asString(), "S002");
    // Closing the connection drops the query's open result with it.
    database_.ADOConnection1.close();
    EXPECT_TRUE(query.eof());
    EXPECT_THROW(query.fieldByName("Kod"), Exception);
    // Running without a result opens it as well.
    query.setSql(peer_.noRowSet);
    query.execSql();
    EXPECT_EQ(notifications_.connectComplete, 3);
    EXPECT_TRUE(database_.ADOConnection1.connected());
}

QZ_INSTANTIATE_FOR_EVERY_PEER(ConnectionTest);

// The company selection, seen through the embedded engine: two companies in one folder.
class CompanySelectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        write("A", "Birinci");
        write("B", "İkinci");
        notifications_.watch(database_.ADOConnection1);
    }
    void write(const QString& code, const std::string& title) {
        sqlite3* db = nullptr;
        const QString path = QDir(folder_.path()).filePath("QZ_" + code + ".sqlite");
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        const std::string sql =
            "CREATE TABLE Firma (Unvan TEXT); INSERT INTO Firma VALUES ('" + title + "');";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    db::ConnectionSettings settings(const QString& code) const {
        return {"sqlite:" + folder_.path(), {}, {}, code};
    }
    std::string title() {
        db::Query& query = database_.ADOQuery1;
        query.setSql("SELECT Unvan FROM Firma");
        query.open();
        return query.fieldByName("Unvan").asString();
    }

    QTemporaryDir folder_;
    db::Database database_;
    Notifications notifications_;
};

TEST_F(CompanySelectionTest, ReopeningSelectsTheCompanyOfTheLastSettings) {
    Baglan(database_, settings("B"));
    EXPECT_EQ(title(), "İkinci");
    database_.ADOConnection1.close();
    EXPECT_EQ(title(), "İkinci") << "the reopened connection sits on another database";
    EXPECT_EQ(notifications_.connectComplete, 2);

    database_.ADOConnection1.close();
    Baglan(database_, settings("A"));
    EXPECT_EQ(title(), "Birinci");
}

TEST_F(CompanySelectionTest, FailedSelectionIsTriedAgainBeforeEveryUse) {
    try {
        Baglan(database_, settings("C"));
        ADD_FAILURE() << "a missing company database was selected";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("QZ_C")) << e.what();
    }
    // The connection stays open, but no statement runs outside the company database.
    EXPECT_TRUE(database_.ADOConnection1.connected());
    EXPECT_THROW(title(), Exception);
    EXPECT_FALSE(QFile::exists(QDir(folder_.path()).filePath("QZ_C.sqlite")))
        << "selection created the file";
    // Once the file is there, the next use selects it without a new Baglan.
    write("C", "Üçüncü");
    EXPECT_EQ(title(), "Üçüncü");
    EXPECT_EQ(notifications_.connectComplete, 1);
}

TEST_F(CompanySelectionTest, CompanyDatabaseIsReadOnly) {
    Baglan(database_, settings("A"));
    database_.ADOQuery1.setSql("INSERT INTO Firma VALUES ('Yeni')");
    EXPECT_THROW(database_.ADOQuery1.execSql(), Exception);
    EXPECT_EQ(title(), "Birinci");
}

TEST_F(CompanySelectionTest, MissingFolderFailsTheOpening) {
    database_.ADOConnection1.setSettings({"sqlite:" + folder_.path() + "/yok", {}, {}, "A"});
    try {
        database_.ADOConnection1.open();
        ADD_FAILURE() << "a missing folder opened";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("does not exist")) << e.what();
    }
    EXPECT_EQ(notifications_.connectComplete, 1);
    EXPECT_FALSE(database_.ADOConnection1.connected());
}

}  // namespace
}  // namespace qz::test
