// The service against the T-SQL server through its SQL Server form: what only a server that
// speaks T-SQL shows (the company database chosen with USE, a statement kept waiting by a lock).

#include "ListingTest.h"

#include "base/Exception.h"
#include "db/Database.h"

#include <chrono>
#include <iostream>

namespace qz::test {
namespace {

const QString kWebStarted = QStringLiteral("Web Servis Başladı");
const QString kSqlStarted = QStringLiteral("SQL Servis Başladı");

class TsqlServiceTest : public ListingTest {
  protected:
    // Starts again with the same settings but the [MSSQL] key CommandTimeout.
    void restartWithCommandTimeout(int seconds) {
        control_->Stop();
        StoredSettings values = settings_.values();
        values.commandTimeout = seconds;
        settings_.setValues(values);
        ASSERT_NO_THROW(control_->Start());
        log_.clear();
    }
};

// The code is bracketed as one name: what follows a "]" in it cannot run as SQL of its own.
// Unquoted, this code would select QZ_LISTE and then QZ_EKSIK, and Start would succeed.
TEST_P(TsqlServiceTest, ACompanyCodeWithABracketNamesOneDatabase) {
    control_->Stop();
    log_.clear();
    StoredSettings values = settings_.values();
    values.company = QStringLiteral("LISTE]; USE [QZ_EKSIK]; --");
    settings_.setValues(values);
    try {
        control_->Start();
        FAIL() << "a company database of that name does not exist";
    } catch (const Exception& error) {
        EXPECT_EQ(error.className(), kProviderError);
        EXPECT_TRUE(error.message().contains(u"qz_liste]", Qt::CaseInsensitive)) << error.what();
        std::cout << "selection: " << error.what() << "\n";
    }
    EXPECT_EQ(control_->state(), ServerControl::State::HalfStarted);
    // The connection stays open on the login's default database: no stop line.
    EXPECT_EQ(log_.lines(), QStringList({kWebStarted, kSqlStarted}));
    EXPECT_TRUE(control_->database().lock().connection().connected());
    // Every request tries the selection again, and no statement runs elsewhere.
    const RawReply reply = get("/stok?ara=Defter");
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 500 Internal Server Error") << reply.body();
    EXPECT_NE(ErrorPageMessage(reply).find("does not exist"), std::string::npos) << reply.body();
}

// Another session holds an exclusive lock on StokKart in an open transaction (taken through the
// server's PostgreSQL port): /stok waits until the command time-out, gets the error page with the
// driver's message, and the service goes on serving.
TEST_P(TsqlServiceTest, AStatementKeptWaitingPastTheCommandTimeOutGivesTheErrorPage) {
    ASSERT_NO_FATAL_FAILURE(restartWithCommandTimeout(2));
    ASSERT_TRUE(IsReply(get("/stok?ara=Defter"), DefterStockDocument()));

    const TsqlFixture fixture = FixtureTsql();
    ASSERT_TRUE(fixture.server) << fixture.why;
    auto locker = std::make_unique<db::Database>();
    {
        auto session = locker->lock();
        session.openCompany(
            {QStringLiteral("odbc:Driver={PostgreSQL Unicode};Servername=127.0.0.1;Port=%1;"
                            "Database=babelfish_db")
                 .arg(fixture.server->pgPort),
             fixture.server->user, fixture.server->password, QStringLiteral("ADMIN")});
        for (const char* sql :
             {"BEGIN", "LOCK TABLE qz_liste_dbo.stokkart IN ACCESS EXCLUSIVE MODE"}) {
            session.query().setSql(sql);
            session.query().execSql();
        }
    }

    const auto started = std::chrono::steady_clock::now();
    const RawReply blocked = get("/stok?ara=Defter");
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string message = ErrorPageMessage(blocked);
    EXPECT_FALSE(message.empty()) << blocked.bytes;
    EXPECT_TRUE(IsErrorPage(blocked, QString::fromStdString(message), QStringLiteral("/stok")));
    std::cout << "blocked /stok after " << std::chrono::duration<double>(took).count()
              << " s: " << message << "\n";
    EXPECT_GE(took, std::chrono::milliseconds(1900)) << "the statement did not wait for the lock";
    // This server leaves the attention unanswered while the statement waits for the lock, and the
    // driver gives up on the connection after as long again.
    EXPECT_LT(took, std::chrono::seconds(15)) << "the command time-out did not end the wait";

    // The lock holds StokKart only; the next request is served.
    EXPECT_TRUE(IsReply(get("/cari?ara=G%C4%B1da"), GidaCustomerDocument()));
    locker.reset();  // the transaction ends with its connection
    EXPECT_TRUE(IsReply(get("/stok?ara=Defter"), DefterStockDocument()));
}

INSTANTIATE_TEST_SUITE_P(Engines, TsqlServiceTest, ::testing::Values(Peer::Tsql), PeerCaseName);

}  // namespace
}  // namespace qz::test
