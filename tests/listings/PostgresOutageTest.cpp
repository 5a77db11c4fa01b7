// The listings while the real PostgreSQL server goes away and comes back, and when it cannot be
// reached at Start.

#include "ListingTest.h"

#include "base/Exception.h"

#include <chrono>
#include <iostream>

namespace qz::test {
namespace {

const QString kStokLine = QStringLiteral("?stok:ara=Defter");
// Nothing follows the equals sign because these requests send no cookie. The line is logged for
// /stok and not for /cari.
const QString kCookieLine = QStringLiteral("çerez=");
const QString kCariLine = QStringLiteral("?cari:ara=Gıda");
const QString kWebStarted = QStringLiteral("Web Servis Başladı");
const QString kSqlStarted = QStringLiteral("SQL Servis Başladı");
const QString kSqlStopped = QStringLiteral("SQL Servis Durdu.");

// Written with the comma that ListingTest::SetUp sets as the decimal separator.
const std::string kStokBody = Document("StokKart", {{{"Kod", "KALEM01"},
                                                     {"Aciklama", "Defter 100 Yaprak"},
                                                     {"Fiyat1", "45,00"},
                                                     {"Miktar", "3,125"},
                                                     {"Birim", "ADET"},
                                                     {"Kdv", "20"},
                                                     {"Resim", ""}}});
const std::string kCariBody = Document("CariKart", {{{"Kod", "120.001"},
                                                     {"Unvan", "Akdeniz Gıda Ltd. Şti."},
                                                     {"Gsm", "0532 111 22 33"},
                                                     {"Bakiye", "749,75"}}});

using PostgresOutageTest = ListingTest;

// An error page that carries a message of the driver's, never the password; and that came in time.
void ExpectDriverErrorPage(const RawReply& reply, const QString& path, const QString& password,
                           std::chrono::steady_clock::duration took) {
    // Below the 30 seconds that get() allows, so a slow answer is reported as a hang before the
    // client itself gives up.
    EXPECT_LT(took, std::chrono::seconds(20)) << "the request hung on the stopped server";
    // The driver's wording cannot be known beforehand. The message is therefore taken from the
    // page, unescaped, and used to build the page again; the two agree only if the escaping and
    // everything around the message are right.
    const std::string message = ErrorPageMessage(reply);
    EXPECT_FALSE(message.empty()) << reply.bytes;
    EXPECT_TRUE(IsErrorPage(reply, QString::fromStdString(message), path)) << "HTML-escaped";
    // "Kart" is part of both StokKart and CariKart, so one search covers either listing.
    EXPECT_EQ(reply.body().find("Kart"), std::string::npos) << "no document may be sent";
    // Needs a server with a password: an empty one would be found at index 0 and fail the check.
    EXPECT_EQ(QString::fromStdString(message).indexOf(password), -1) << message;
    std::cout << path.toStdString() << ": " << message << "\n";
}

TEST_P(PostgresOutageTest, AStoppedServerGivesTheErrorPageAndItsReturnHealsTheService) {
    // Proves that the connection is open and working, so that the pause below breaks a live link
    // rather than one never made.
    ASSERT_TRUE(IsReply(get("/stok?ara=Defter"), kStokBody));
    const QString password = settings_.databasePassword();

    if (const std::optional<std::string> why = WhyPostgresCannotPause()) {
        GTEST_SKIP() << *why;
    }
    ASSERT_TRUE(PausePostgres());
    // Whatever happens below, the server runs again for the cases after this one.
    struct Resume {
        // A destructor, because a failed ASSERT returns from the test at once. On the normal path
        // the server is resumed twice, here and by the explicit call below.
        ~Resume() { ResumePostgres(); }
    } resume;

    auto started = std::chrono::steady_clock::now();
    const RawReply stok = get("/stok?ara=Defter");
    ExpectDriverErrorPage(stok, QStringLiteral("/stok"), password,
                          std::chrono::steady_clock::now() - started);
    // The clock starts anew, so the time limit applies to each request by itself.
    started = std::chrono::steady_clock::now();
    const RawReply cari = get("/cari?ara=G%C4%B1da");
    ExpectDriverErrorPage(cari, QStringLiteral("/cari"), password,
                          std::chrono::steady_clock::now() - started);

    // Asserted, since the two requests that follow mean nothing while the server is still paused.
    ASSERT_TRUE(ResumePostgres());
    // No Stop and Start: the next request opens the connection again.
    EXPECT_TRUE(IsReply(get("/stok?ara=Defter"), kStokBody));
    EXPECT_TRUE(IsReply(get("/cari?ara=G%C4%B1da"), kCariBody));
    EXPECT_EQ(control_->state(), ServerControl::State::Running);

    // The list starts with the first request, as startOn has dropped the start lines. Both start
    // lines appear at each attempt to open, even one that fails, while the stop line appears just
    // once, when the open link is lost. The last request logs its own line only, because it reuses
    // the connection opened for the one before.
    const QStringList expected = {
        kStokLine, kCookieLine,                            // served
        kStokLine, kCookieLine, kSqlStopped,               // the lost link closes the connection
        kCariLine, kWebStarted, kSqlStarted,               // opening again fails
        kStokLine, kCookieLine, kWebStarted, kSqlStarted,  // opening again succeeds
        kCariLine,
    };
    EXPECT_EQ(log_.lines(), expected);
}

TEST_P(PostgresOutageTest, ARefusedConnectionAtStartLeavesTheServiceHalfStarted) {
    // SetUp has already started the service on the working database. The log is cleared after
    // Stop, so that the lines of stopping do not count below.
    control_->Stop();
    log_.clear();
    std::string why;
    std::optional<StoredSettings> values = PostgresSettingsOnPort(FreePort(), why);
    ASSERT_TRUE(values.has_value()) << why;
    values->port = QString::number(port_);
    settings_.setValues(*values);

    try {
        control_->Start();
        // FAIL records the failure and returns; it is reached only if Start does not throw.
        FAIL() << "Start must fail when nothing listens on the database port";
    } catch (const Exception& error) {
        // The kind of error is told by the class name that the exception carries, not by its C++
        // type.
        EXPECT_EQ(error.className(), kProviderError);
        EXPECT_FALSE(error.message().trimmed().isEmpty());
        EXPECT_EQ(error.message().indexOf(values->parola), -1) << error.what();
        std::cout << "refused at Start: " << error.what() << "\n";
    }
    // Start threw, yet the web listener stays up without a database; the request below depends on
    // that.
    EXPECT_EQ(control_->state(), ServerControl::State::HalfStarted);
    EXPECT_EQ(log_.lines(), QStringList({kWebStarted, kSqlStarted}));

    // The listener answers; a listing tries the connection again and fails the same way.
    const auto started = std::chrono::steady_clock::now();
    const RawReply stok = get("/stok?ara=Defter");
    ExpectDriverErrorPage(stok, QStringLiteral("/stok"), values->parola,
                          std::chrono::steady_clock::now() - started);
    // Two lines from Start, two from the request and two from its new attempt to connect: six, the
    // number that must still stand after Stop.
    EXPECT_EQ(log_.lines(), QStringList({kWebStarted, kSqlStarted, kStokLine, kCookieLine,
                                         kWebStarted, kSqlStarted}));

    control_->Stop();
    EXPECT_EQ(log_.lines().size(), 6) << "a connection that never opened logs nothing at Stop";
}

// The cases pause and resume a PostgreSQL server, so they run for that peer alone, and its name
// replaces the index in the test name.
INSTANTIATE_TEST_SUITE_P(Engines, PostgresOutageTest, ::testing::Values(Peer::Postgres),
                         [](const ::testing::TestParamInfo<Peer>& info) {
                             return PeerName(info.param);
                         });

}  // namespace
}  // namespace qz::test
