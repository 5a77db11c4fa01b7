/*
 * Checks how the connection behaves when its server goes away or was never there. One test stops a
 * live server between two queries, expects the failure to close the connection, and then expects
 * the next query after the restart to reconnect unaided. The other logs in to a port without a
 * listener and inspects the error text. Both count completion notifications, which failed attempts
 * raise too.
 */
#include "PeerTest.h"
#include "support/EnginePeer.h"

#include "base/Exception.h"
#include "db/Database.h"

#include <gtest/gtest.h>

#include <asio.hpp>

#include <chrono>

namespace qz::test {
namespace {

// Stops a real server (PostgreSQL, T-SQL) under an open connection and starts it again.
class LostLinkTest : public ::testing::TestWithParam<Peer> {};

// The order matters: a query must succeed first, so that the later failure hits an established
// connection rather than a first login. The connectComplete count then goes 1 for the first
// opening, 2 for the attempt while the server is down and 3 for the recovery.
TEST_P(LostLinkTest, ServerRestartHealsWithoutTheOperator) {
    if (const std::optional<std::string> absent = PeerAbsence(GetParam())) {
        GTEST_SKIP() << *absent;
    }
    std::string why;
    const std::optional<PeerSetup> peer = SetUpPeer(GetParam(), why);
    ASSERT_TRUE(peer.has_value()) << why;

    db::Database database;
    auto session = database.lock();
    int connectComplete = 0;
    int disconnect = 0;
    session.connection().setOnConnectComplete([&] { ++connectComplete; });
    session.connection().setOnDisconnect([&] { ++disconnect; });
    session.openCompany(peer->settings);
    db::Query& query = session.query();
    query.setSql("SELECT Kod FROM StokKart WHERE Kod = :k");
    query.bindText("k", "S001");
    query.open();
    ASSERT_EQ(query.fieldByName("Kod").asString(), "S001");

    // Asked only after the first query, so the part up to here still runs where the server cannot
    // be stopped.
    if (const std::optional<std::string> cannot = WhyServerCannotPause()) {
        GTEST_SKIP() << *cannot;
    }
    ServerPause pause(GetParam());
    // If the server were still running, the next query would be answered and the test would prove
    // nothing.
    ASSERT_TRUE(pause.paused());

    const auto started = std::chrono::steady_clock::now();
    try {
        query.setSql("SELECT Kod FROM StokKart WHERE Kod = 'S002'");
        query.open();
        ADD_FAILURE() << "a stopped server answered";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.className(), kProviderError);
        EXPECT_FALSE(e.message().trimmed().isEmpty());
        EXPECT_FALSE(e.message().contains(peer->settings.password)) << e.what();
        // The driver's codes say so, not the message.
        EXPECT_TRUE(e.linkLost());
        std::cout << "stopped server: " << e.sqlState().toStdString() << " " << e.nativeCode()
                  << " " << e.what() << "\n";
    }
    // Bounds the wait, so a driver that hangs on the dead link fails the test even if it reports
    // the loss in the end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(session.connection().connected()) << "the dead connection stayed open";
    // The failed query itself closed the connection; nothing here calls close().
    EXPECT_EQ(disconnect, 1);

    // While the server is down every request tries to open again and fails with the message.
    EXPECT_THROW(query.open(), Exception);
    EXPECT_FALSE(session.connection().connected());
    EXPECT_EQ(connectComplete, 2);

    ASSERT_TRUE(pause.resume());
    query.setSql("SELECT Kod FROM StokKart WHERE Kod = :k");
    query.bindText("k", "S002");
    ASSERT_NO_THROW(query.open());
    EXPECT_EQ(query.fieldByName("Kod").asString(), "S002");
    EXPECT_TRUE(session.connection().connected());
    EXPECT_EQ(connectComplete, 3);
}

// Both values are peers with a server process to stop; an embedded SQLite file has none.
INSTANTIATE_TEST_SUITE_P(Servers, LostLinkTest, ::testing::Values(Peer::Postgres, Peer::Tsql),
                         PeerCaseName);

// A port on the loopback address that nothing listens on.
int ClosedPort() {
    // Port 0 lets the system pick a free port. The acceptor closes when the function returns,
    // which leaves the number without a listener.
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

TEST(FreeTdsTest, RefusedConnectionCarriesTheDriversMessageWithoutThePassword) {
    const int port = ClosedPort();
    // In an ODBC connection string a semicolon separates entries and a closing brace ends a quoted
    // value, so this password is split if it is not escaped. The separate check for "Gizli"
    // catches a message that shows just the part before the semicolon.
    const QString password = QStringLiteral("Gizli;Parola}99");
    const QString portText = QString::number(port);
    const std::vector<db::ConnectionSettings> attempts = {
        // A server as the operator writes it; FreeTDS is the one SQL Server driver here.
        {"127.0.0.1," + portText, "sa", password, "01"},
        {"odbc:Driver={FreeTDS};Server=127.0.0.1;Port=" + portText + ";TDS_Version=7.4", "sa",
         password, "01"},
    };
    for (const db::ConnectionSettings& settings : attempts) {
        // A new database for each attempt starts from a closed connection, so each expects exactly
        // one notification.
        db::Database database;
        auto session = database.lock();
        int connectComplete = 0;
        session.connection().setOnConnectComplete([&] { ++connectComplete; });
        session.connection().setSettings(settings);
        try {
            session.connection().open();
            ADD_FAILURE() << "a closed port accepted the login";
        } catch (const Exception& e) {
            EXPECT_EQ(e.className(), kProviderError);
            EXPECT_FALSE(e.message().trimmed().isEmpty());
            EXPECT_FALSE(e.message().contains(password)) << e.what();
            EXPECT_FALSE(e.message().contains("Gizli")) << e.what();
            // ODBC drivers put bracketed component names before their text; the message must
            // arrive without that prefix.
            EXPECT_FALSE(e.message().startsWith("[")) << e.what();
            std::cout << settings.server.toStdString() << ": " << e.what() << "\n";
        }
        EXPECT_EQ(connectComplete, 1);
        EXPECT_FALSE(session.connection().connected());
    }
}

}  // namespace
}  // namespace qz::test
