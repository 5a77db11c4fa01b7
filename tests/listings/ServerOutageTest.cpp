// The listings while a real database server (PostgreSQL, T-SQL) goes away and comes back, and
// when it cannot be reached at Start.

#include "ListingTest.h"

#include "base/Exception.h"

#include <asio.hpp>

#include <chrono>
#include <iostream>

namespace qz::test {
namespace {

const QString kStokLine = QStringLiteral("?stok:ara=Defter");
const QString kCookieLine = QStringLiteral("çerez=");
const QString kCariLine = QStringLiteral("?cari:ara=Gıda");
const QString kWebStarted = QStringLiteral("Web Servis Başladı");
const QString kSqlStarted = QStringLiteral("SQL Servis Başladı");
const QString kSqlStopped = QStringLiteral("SQL Servis Durdu.");

class ServerOutageTest : public ListingTest {
  protected:
    // Stops the service and points its settings at the peer's server on another port.
    std::optional<StoredSettings> settingsOnPort(int port) {
        control_->Stop();
        log_.clear();
        std::string why;
        std::optional<StoredSettings> values = ListingSettingsOnPort(GetParam(), port, why);
        EXPECT_TRUE(values.has_value()) << why;
        if (values) {
            values->web.port = QString::number(port_);
        }
        return values;
    }
    // Start fails at the database step with the driver's message, never the password, and the
    // listener stays up.
    void expectStartFails(const StoredSettings& values, const char* what) {
        settings_.setValues(values);
        try {
            control_->Start();
            ADD_FAILURE() << "Start succeeded: " << what;
        } catch (const Exception& error) {
            EXPECT_EQ(error.className(), kProviderError);
            EXPECT_FALSE(error.message().trimmed().isEmpty());
            EXPECT_EQ(error.message().indexOf(values.password), -1) << error.what();
            std::cout << what << ": " << error.what() << "\n";
        }
        EXPECT_EQ(control_->state(), ServerControl::State::HalfStarted);
        EXPECT_EQ(log_.lines(), QStringList({kWebStarted, kSqlStarted}));
    }
};

// An error page that carries a message of the driver's, never the password; and that came in time.
void ExpectDriverErrorPage(const RawReply& reply, const QString& path, const QString& password,
                           std::chrono::steady_clock::duration took) {
    EXPECT_LT(took, std::chrono::seconds(20)) << "the request hung on the stopped server";
    const std::string message = ErrorPageMessage(reply);
    EXPECT_FALSE(message.empty()) << reply.bytes;
    EXPECT_TRUE(IsErrorPage(reply, QString::fromStdString(message), path)) << "HTML-escaped";
    EXPECT_EQ(reply.body().find("Kart"), std::string::npos) << "no document may be sent";
    EXPECT_EQ(QString::fromStdString(message).indexOf(password), -1) << message;
    std::cout << path.toStdString() << ": " << message << "\n";
}

TEST_P(ServerOutageTest, AStoppedServerGivesTheErrorPageAndItsReturnHealsTheService) {
    ASSERT_TRUE(IsReply(get("/stok?ara=Defter"), DefterStockDocument()));
    const QString password = settings_.password();

    if (const std::optional<std::string> cannot = WhyServerCannotPause()) {
        GTEST_SKIP() << *cannot;
    }
    ServerPause pause(GetParam());
    ASSERT_TRUE(pause.paused());

    auto started = std::chrono::steady_clock::now();
    const RawReply stok = get("/stok?ara=Defter");
    ExpectDriverErrorPage(stok, QStringLiteral("/stok"), password,
                          std::chrono::steady_clock::now() - started);
    started = std::chrono::steady_clock::now();
    const RawReply cari = get("/cari?ara=G%C4%B1da");
    ExpectDriverErrorPage(cari, QStringLiteral("/cari"), password,
                          std::chrono::steady_clock::now() - started);

    ASSERT_TRUE(pause.resume());
    // No Stop and Start: the next request opens the connection again.
    EXPECT_TRUE(IsReply(get("/stok?ara=Defter"), DefterStockDocument()));
    EXPECT_TRUE(IsReply(get("/cari?ara=G%C4%B1da"), GidaCustomerDocument()));
    EXPECT_EQ(control_->state(), ServerControl::State::Running);

    const QStringList expected = {
        kStokLine, kCookieLine,                            // served
        kStokLine, kCookieLine, kSqlStopped,               // the lost link closes the connection
        kCariLine, kWebStarted, kSqlStarted,               // opening again fails
        kStokLine, kCookieLine, kWebStarted, kSqlStarted,  // opening again succeeds
        kCariLine,
    };
    EXPECT_EQ(log_.lines(), expected);
}

TEST_P(ServerOutageTest, ARefusedConnectionAtStartLeavesTheServiceHalfStarted) {
    const std::optional<StoredSettings> values = settingsOnPort(FreePort());
    ASSERT_TRUE(values.has_value());
    expectStartFails(*values, "refused at Start");

    // The listener answers; a listing tries the connection again and fails the same way.
    const auto started = std::chrono::steady_clock::now();
    const RawReply stok = get("/stok?ara=Defter");
    ExpectDriverErrorPage(stok, QStringLiteral("/stok"), values->password,
                          std::chrono::steady_clock::now() - started);
    EXPECT_EQ(log_.lines(), QStringList({kWebStarted, kSqlStarted, kStokLine, kCookieLine,
                                         kWebStarted, kSqlStarted}));

    control_->Stop();
    EXPECT_EQ(log_.lines().size(), 6) << "a connection that never opened logs nothing at Stop";
}

// A port that accepts connections and never answers: the login gives up after the connection
// time-out, at Start and again when a request reopens, instead of holding the query lock for good.
TEST_P(ServerOutageTest, AServerThatNeverAnswersFailsAfterTheConnectionTimeOut) {
    asio::io_context io;
    // Listens, never accepts: the system completes the connections and nothing ever answers.
    asio::ip::tcp::acceptor silent(io, {asio::ip::address_v4::loopback(), 0});
    std::optional<StoredSettings> values = settingsOnPort(silent.local_endpoint().port());
    ASSERT_TRUE(values.has_value());
    values->connectionTimeout = 2;

    auto started = std::chrono::steady_clock::now();
    expectStartFails(*values, "silent server at Start");
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(1900)) << "the login did not wait for the server";
    EXPECT_LT(took, std::chrono::seconds(15)) << "the connection time-out did not end the login";

    started = std::chrono::steady_clock::now();
    const RawReply stok = get("/stok?ara=Defter");
    took = std::chrono::steady_clock::now() - started;
    ExpectDriverErrorPage(stok, QStringLiteral("/stok"), values->password, took);
    EXPECT_GE(took, std::chrono::milliseconds(1900)) << "the reopening did not wait";
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerOutageTest, ::testing::Values(Peer::Postgres, Peer::Tsql),
                         PeerCaseName);

}  // namespace
}  // namespace qz::test
