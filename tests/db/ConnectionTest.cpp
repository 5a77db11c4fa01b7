/*
 * Drives one database connection through a locked session and checks what callers can observe:
 * notification counts, the connected state and error texts. The first fixture runs against each
 * peer engine and covers opening, failing, closing and the reopening that a query does by itself.
 * The second works on SQLite files in a temporary folder, where the settings name the folder and
 * the company code picks the file in it. In both, the counters are attached before the first
 * opening, so the expected numbers start from zero.
 */
#include "PeerTest.h"

#include "base/Exception.h"
#include "db/Query.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace qz::test {
namespace {

// Counts the connection's notifications the way the window's two handlers log them.
struct Notifications {
    int connectComplete = 0;
    int disconnect = 0;
    // Both handlers hold a pointer to this object, so the counts land in the very instance that
    // was watched; a copy would stay at its old values.
    void watch(db::Connection& connection) {
        connection.setOnConnectComplete([this] { ++connectComplete; });
        connection.setOnDisconnect([this] { ++disconnect; });
    }
};

class ConnectionTest : public ::testing::TestWithParam<Peer> {
  protected:
    // A peer that is absent skips the test, while one that is present but cannot be set up fails
    // it. Either macro returns from here, and the test body then does not run.
    void SetUp() override {
        if (const std::optional<std::string> absent = PeerAbsence(GetParam())) {
            GTEST_SKIP() << *absent;
        }
        std::string why;
        std::optional<PeerSetup> setup = SetUpPeer(GetParam(), why);
        ASSERT_TRUE(setup.has_value()) << why;
        peer_ = *setup;
        notifications_.watch(session_.connection());
    }
    PeerSetup peer_;
    db::Database database_;
    // Must stay below database_: members are initialised in declaration order and this one locks
    // database_. Destruction runs the other way, so the session ends before the database it came
    // from.
    db::Database::Session session_ = database_.lock();
    Notifications notifications_;
};

TEST_P(ConnectionTest, NotifiesEveryOpeningAndOnlyAnOpenClosing) {
    session_.connection().close();
    EXPECT_EQ(notifications_.disconnect, 0) << "closing a closed connection";

    ASSERT_NO_THROW(session_.openCompany(peer_.settings));
    EXPECT_EQ(notifications_.connectComplete, 1);
    EXPECT_TRUE(session_.connection().connected());
    // Opening an open connection is no new attempt.
    session_.connection().open();
    // The count would be 2 here if open() on a connected connection went through the opening path
    // again.
    EXPECT_EQ(notifications_.connectComplete, 1);

    session_.connection().close();
    EXPECT_EQ(notifications_.disconnect, 1);
    EXPECT_FALSE(session_.connection().connected());
    session_.connection().close();
    EXPECT_EQ(notifications_.disconnect, 1);
}

// The completion handler reports the end of an attempt, not its success: a refused opening counts
// 1 as well. As the connection never opened, the later close has nothing to report and disconnect
// stays 0.
TEST_P(ConnectionTest, FailedOpeningNotifiesAndCarriesTheDriversMessage) {
    session_.connection().setSettings(peer_.failing);
    try {
        session_.connection().open();
        ADD_FAILURE() << "the failing settings opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.className(), kProviderError);
        EXPECT_FALSE(e.message().trimmed().isEmpty());
        // An empty string is contained in any text, so without this guard a peer that has no
        // password would fail the check below.
        if (!peer_.failingSecret.isEmpty()) {
            EXPECT_FALSE(e.message().contains(peer_.failingSecret)) << e.what();
        }
        std::cout << PeerName(GetParam()) << " says: " << e.what() << "\n";
    }
    EXPECT_EQ(notifications_.connectComplete, 1);
    EXPECT_FALSE(session_.connection().connected());
    session_.connection().close();
    EXPECT_EQ(notifications_.disconnect, 0);
}

TEST_P(ConnectionTest, QueryOnAClosedConnectionOpensIt) {
    ASSERT_NO_THROW(session_.openCompany(peer_.settings));
    session_.connection().close();
    // Fixes the starting point: one opening and one closing so far. The second connectComplete
    // below can then come only from query.open().
    ASSERT_EQ(notifications_.disconnect, 1);
    db::Query& query = session_.query();
    query.setSql("SELECT Kod FROM StokKart WHERE Kod = :k");
    query.bindText("k", "S002");
    query.open();
    EXPECT_EQ(notifications_.connectComplete, 2);
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.fieldByName("Kod").asString(), "S002");
    // Closing the connection drops the query's open result with it.
    session_.connection().close();
    EXPECT_TRUE(query.eof());
    EXPECT_THROW(query.fieldByName("Kod"), Exception);
    // Running without a result opens it as well.
    query.setSql(peer_.noRowSet);
    query.execSql();
    EXPECT_EQ(notifications_.connectComplete, 3);
    EXPECT_TRUE(session_.connection().connected());
}

QZ_INSTANTIATE_FOR_EVERY_PEER(ConnectionTest);

// The company selection, seen through the embedded engine: two companies in one folder.
class CompanySelectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        write("A", "Birinci");
        write("B", "İkinci");
        notifications_.watch(session_.connection());
    }
    // The code becomes part of the file name: "A" gives QZ_A.sqlite, which settings("A") later
    // selects.
    void write(const QString& code, const std::string& title) {
        writeFile("QZ_" + code + ".sqlite", title);
    }
    void writeFile(const QString& name, const std::string& title) {
        // The title is pasted into an SQL literal, so it must not contain a single quote.
        WriteSqliteFile(
            QDir(folder_.path()).filePath(name),
            {"CREATE TABLE Firma (Unvan TEXT)", "INSERT INTO Firma VALUES ('" + title + "')"});
    }
    db::ConnectionSettings settings(const QString& code) const {
        return {"sqlite:" + folder_.path(), {}, {}, code};
    }
    // Goes through the shared query without opening anything itself. On a closed connection it
    // therefore also tests that the query reopens it and selects the company, and it throws when
    // that selection fails.
    std::string title() {
        db::Query& query = session_.query();
        query.setSql("SELECT Unvan FROM Firma");
        query.open();
        return query.fieldByName("Unvan").asString();
    }

    QTemporaryDir folder_;
    db::Database database_;
    db::Database::Session session_ = database_.lock();
    Notifications notifications_;
};

TEST_F(CompanySelectionTest, ReopeningSelectsTheCompanyOfTheLastSettings) {
    session_.openCompany(settings("B"));
    EXPECT_EQ(title(), "İkinci");
    session_.connection().close();
    // Opening reaches just the folder, so the company must be selected anew after each opening.
    // Both files have the same table, and the title alone tells which one answered.
    EXPECT_EQ(title(), "İkinci") << "the reopened connection sits on another database";
    EXPECT_EQ(notifications_.connectComplete, 2);

    session_.connection().close();
    session_.openCompany(settings("A"));
    EXPECT_EQ(title(), "Birinci");
}

// Opening and selecting are separate steps. The folder opens, so the connection counts as
// connected, but QZ_C.sqlite is missing and the selection stays pending. Each title() call retries
// that selection on the same connection, which is why connectComplete is still 1 at the end.
TEST_F(CompanySelectionTest, FailedSelectionIsTriedAgainBeforeEveryUse) {
    try {
        session_.openCompany(settings("C"));
        ADD_FAILURE() << "a missing company database was selected";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("QZ_C")) << e.what();
    }
    // The connection stays open, but no statement runs outside the company database.
    EXPECT_TRUE(session_.connection().connected());
    EXPECT_THROW(title(), Exception);
    EXPECT_FALSE(QFile::exists(QDir(folder_.path()).filePath("QZ_C.sqlite")))
        << "selection created the file";
    // Once the file is there, the next use selects it without a new Baglan.
    write("C", "Üçüncü");
    EXPECT_EQ(title(), "Üçüncü");
    EXPECT_EQ(notifications_.connectComplete, 1);
}

TEST_F(CompanySelectionTest, CompanyDatabaseIsReadOnly) {
    session_.openCompany(settings("A"));
    session_.query().setSql("INSERT INTO Firma VALUES ('Yeni')");
    EXPECT_THROW(session_.query().execSql(), Exception);
    // The refused insert must leave the shared query usable: this puts a new statement into the
    // same object.
    EXPECT_EQ(title(), "Birinci");
}

TEST_F(CompanySelectionTest, TheCompanyFileIsFoundWithoutRegardToCase) {
    writeFile("qz_şube.SQLITE", "Şube");
    writeFile("QZ_I.sqlite", "Latin I");
    const struct {
        QString company;
        const char* title;  // empty: no file of that name
    } cases[] = {
        {"a", "Birinci"}, {"B", "İkinci"}, {"ŞUBE", "Şube"}, {"Şube", "Şube"},
        {"i", "Latin I"}, {"ı", ""},       {"İ", ""},        {"C", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.company.toStdString());
        // Gives each row a fresh opening and selection, so a title cannot come from the company
        // chosen in the round before.
        session_.connection().close();
        if (*c.title != '\0') {
            session_.openCompany(settings(c.company));
            EXPECT_EQ(title(), c.title);
        } else {
            EXPECT_THROW(session_.openCompany(settings(c.company)), Exception);
        }
    }
}

// The messages are compared whole, so a change of wording or of the order of the listed files
// shows up here. "Test" equals neither QZ_TEST nor QZ_test exactly, which makes the choice
// ambiguous.
TEST_F(CompanySelectionTest, MistakesInTheSettingsGetMessagesThatNameThem) {
    write("TEST", "Büyük");
#ifndef _WIN32
    // Two names that differ only in case are one file on Windows.
    writeFile("QZ_test.sqlite", "küçük");
#endif
    const QString file = QDir(folder_.path()).filePath("QZ_A.sqlite");
    const struct {
        db::ConnectionSettings settings;
        QString message;
    } cases[] = {
#ifndef _WIN32
        {settings("Test"), "Cannot open database \"QZ_Test\": more than one file in \"" +
                               folder_.path() +
                               "\" has that name without regard to case: QZ_TEST.sqlite, "
                               "QZ_test.sqlite"},
#endif
        {settings(""), "The company code (Firma) is empty"},
        {{"sqlite:" + file, {}, {}, "A"},
         "\"" + file +
             "\" is a file, not a folder: Sunucu=sqlite:FOLDER names the folder that holds "
             "QZ_<Firma>.sqlite"},
    };
    for (const auto& c : cases) {
        session_.connection().close();
        try {
            session_.openCompany(c.settings);
            ADD_FAILURE() << "selected " << c.settings.company.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// Unlike a missing company file, a missing folder already fails open() itself: the attempt is
// counted, yet the connection is not connected afterwards.
TEST_F(CompanySelectionTest, MissingFolderFailsTheOpening) {
    session_.connection().setSettings({"sqlite:" + folder_.path() + "/yok", {}, {}, "A"});
    try {
        session_.connection().open();
        ADD_FAILURE() << "a missing folder opened";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains("does not exist")) << e.what();
    }
    EXPECT_EQ(notifications_.connectComplete, 1);
    EXPECT_FALSE(session_.connection().connected());
}

}  // namespace
}  // namespace qz::test
