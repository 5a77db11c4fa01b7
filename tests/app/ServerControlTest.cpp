// Start and Stop of the service without a window: the steps, their order, what stays when a
// step fails, and the settings file that a successful Start writes.

#include "app/core/ServerControl.h"
#include "base/Exception.h"
#include "settings/StoredLiveSettings.h"
#include "support/RawHttpClient.h"
#include "support/RecordingLog.h"
#include "web/TWebModule1.h"
#include "web/TWebRequestHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qz {
namespace {

using State = ServerControl::State;

// Logged by Start, web line first and database line second. Both are expected even when the
// database step then throws, while a failed listener step leaves the log empty.
QStringList StartLines() {
    return {QStringLiteral("Web Servis Başladı"), QStringLiteral("SQL Servis Başladı")};
}

// Stop logs in the reverse order of Start. The log is never cleared between the two, so tests
// compare against StartLines() + StopLines().
QStringList StopLines() {
    return {QStringLiteral("SQL Servis Durdu."), QStringLiteral("Web Servis Durdu.")};
}

// Member order matters here: control_ is built from settings_, log_ and a path inside dir_, so it
// is declared after them and is destroyed before them.
class ServerControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WebRequestHandler()->setWebModuleClass(&TWebModule1::create);
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // missing folder.
        ASSERT_TRUE(dir_.isValid());
        // An empty file is an empty SQLite database: enough for the company to be selected.
        QFile company(dir_.filePath(QStringLiteral("QZ_DEMO.sqlite")));
        ASSERT_TRUE(company.open(QIODevice::WriteOnly));
        StoredSettings values;
        // The server names a folder and the company names a file in it: DEMO is looked up as
        // QZ_DEMO.sqlite.
        values.server = QStringLiteral("sqlite:") + dir_.path();
        values.company = QStringLiteral("DEMO");
        values.web.port = QString::number(port_);
        settings_.setValues(values);
    }

    QString settingsPath() const { return dir_.filePath(QStringLiteral("Velkor.INI")); }
    // Each call is a whole exchange of its own on port_, and only the status line is kept.
    std::string get(const std::string& target) {
        return test::Exchange(port_, "GET " + target + " HTTP/1.1\r\nHost: t\r\n\r\n").statusLine();
    }

    QTemporaryDir dir_;
    std::uint16_t port_ = test::FreePort();
    StoredLiveSettings settings_;
    test::RecordingLog log_;
    // The fixed placement makes the written file predictable: 12 and -3 come back as Top=12 and
    // Left=-3.
    ServerControl control_{settings_, log_, settingsPath(), [] {
                               return WindowPlacement{12, -3, true};
                           }};
};

TEST_F(ServerControlTest, StartAndStopLogTheirLinesAndWriteTheSettings) {
    control_.Start();
    EXPECT_EQ(control_.state(), State::Running);
    EXPECT_EQ(log_.lines(), StartLines());
    EXPECT_EQ(get("/"), "HTTP/1.1 200 OK");

    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is compared byte by byte, so key order and CRLF line ends count. The server
    // and company set in SetUp must not appear in it.
    EXPECT_EQ(file.readAll().toStdString(),
              "[WebServis]\r\nUnvan=unvan\r\nTop=12\r\nLeft=-3\r\nHost=http://192.168.1.10\r\n"
              "Port=" +
                  std::to_string(port_) + "\r\nMD5=0\r\nGETIP=0\r\nInitMax=1\r\n");

    control_.Stop();
    EXPECT_EQ(control_.state(), State::Stopped);
    EXPECT_EQ(log_.lines(), StartLines() + StopLines());
    EXPECT_TRUE(control_.bridge().Bindings().empty());
    // The client connects in its constructor, so the throw shows that nothing listens on the port
    // any more.
    EXPECT_THROW(test::RawHttpClient{port_}, std::system_error);
}

TEST_F(ServerControlTest, StartsAgainAtOnceOnTheSamePort) {
    control_.Start();
    // Finished exchanges can leave TCP connections in TIME_WAIT on this port. The second Start
    // must bind it all the same, with no pause after Stop.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(get("/"), "HTTP/1.1 200 OK");
    }
    control_.Stop();
    control_.Start();
    EXPECT_EQ(control_.state(), State::Running);
    EXPECT_EQ(get("/"), "HTTP/1.1 200 OK");
}

struct PortCase {
    const char* text;
    const char* message;  // empty: accepted
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from the fixture.
class PortTextTest : public ServerControlTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortTextTest, RefusedTextsBindNothing) {
    const PortCase& c = GetParam();
    settings_.setPort(QString::fromUtf8(c.text));
    try {
        // Calls the listener step alone, so a refusal can come only from the port text and not
        // from the lookup or the database.
        control_.StartListening();
        FAIL() << "accepted " << c.text;
    } catch (const Exception& error) {
        EXPECT_EQ(error.message().toStdString(), c.message);
    }
    EXPECT_FALSE(control_.bridge().Active());
    EXPECT_TRUE(control_.bridge().listeningPorts().empty());
    EXPECT_EQ(control_.state(), State::Stopped);
}

// Two kinds of refusal: text that is no integer, and an integer outside 1 to 65535. "-80" parses
// and so gets the range message; "$10000" is hexadecimal for 65536, one past the end. A trailing
// blank makes the text invalid, although a leading one is accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, PortTextTest,
    ::testing::Values(PortCase{"80a", "'80a' is not a valid integer value"},
                      PortCase{"", "'' is not a valid integer value"},
                      PortCase{"8080 ", "'8080 ' is not a valid integer value"},
                      PortCase{"0", "'0' is not a valid port number (1 to 65535)"},
                      PortCase{"65536", "'65536' is not a valid port number (1 to 65535)"},
                      PortCase{"-80", "'-80' is not a valid port number (1 to 65535)"},
                      PortCase{"$10000", "'$10000' is not a valid port number (1 to 65535)"}));

TEST_F(ServerControlTest, HexadecimalAndBlankLedPortTextsAreNumbers) {
    // Builds a blank, a dollar sign and the port in base 16: port 8080 would become " $1f90".
    settings_.setPort(QStringLiteral(" $%1").arg(port_, 0, 16));
    control_.StartListening();
    EXPECT_EQ(control_.bridge().DefaultPort(), port_);
    EXPECT_EQ(get("/"), "HTTP/1.1 200 OK");
}

TEST_F(ServerControlTest, APortInUseFailsTheListenerStepAndNothingElseRuns) {
    asio::io_context io;
    // Constructing the acceptor binds and listens at once, and it stays in scope to the end of the
    // test, so the port is taken throughout Start.
    asio::ip::tcp::acceptor holder(io, asio::ip::tcp::endpoint(asio::ip::tcp::v4(), port_));
    try {
        control_.Start();
        FAIL() << "Start must fail";
    } catch (const Exception& error) {
        EXPECT_EQ(error.message(), u"Could not bind socket. Address and port are already in use.");
    }
    EXPECT_EQ(control_.state(), State::Stopped);
    EXPECT_TRUE(log_.lines().isEmpty()) << "the database step must not run";
    EXPECT_FALSE(QFile::exists(settingsPath())) << "the settings must not be written";
}

TEST_F(ServerControlTest, AFailedLookupStopsStartBeforeTheListener) {
    // The replaced step throws before anything is bound, which is why the connection attempt below
    // must fail too.
    control_.setLookupStep([] { throw Exception(kLookupError, QStringLiteral("no site")); });
    EXPECT_THROW(control_.Start(), Exception);
    EXPECT_EQ(control_.state(), State::Stopped);
    EXPECT_THROW(test::RawHttpClient{port_}, std::system_error);
    EXPECT_FALSE(QFile::exists(settingsPath()));
}

TEST_F(ServerControlTest, AMissingCompanyDatabaseLeavesTheServiceHalfStarted) {
    StoredSettings values = settings_.values();
    // SetUp created a file for DEMO only. The server folder still exists, so the connection opens
    // and it is the selection of the company that fails.
    values.company = QStringLiteral("NONE");
    settings_.setValues(values);
    EXPECT_THROW(control_.Start(), Exception);
    EXPECT_EQ(control_.state(), State::HalfStarted);
    EXPECT_EQ(log_.lines(), StartLines());
    EXPECT_EQ(get("/"), "HTTP/1.1 200 OK") << "the listener keeps answering";
    EXPECT_FALSE(QFile::exists(settingsPath()));
    // The connection opened before the selection failed: Stop closes it.
    control_.Stop();
    EXPECT_EQ(control_.state(), State::Stopped);
    // Stop writes both of its lines here because the connection was open; compare the next test,
    // where it was not.
    EXPECT_EQ(log_.lines(), StartLines() + StopLines());
}

TEST_F(ServerControlTest, AConnectionThatCannotOpenLogsItsLinesAndStopLogsNothingMore) {
    StoredSettings values = settings_.values();
    // The folder itself is missing, so the failure comes one stage earlier than with an unknown
    // company: no connection ever opens.
    values.server = QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("no-such-folder"));
    settings_.setValues(values);
    EXPECT_THROW(control_.Start(), Exception);
    EXPECT_EQ(control_.state(), State::HalfStarted);
    EXPECT_EQ(log_.lines(), StartLines());
    control_.Stop();
    EXPECT_EQ(log_.lines(), StartLines()) << "the connection was never open";
}

TEST_F(ServerControlTest, ASettingsFileThatCannotBeWrittenFailsOnlyTheLastStep) {
    // A folder that already has the file's name blocks writing for every account, which read-only
    // permissions would not do for an administrator.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("Velkor.INI")));
    try {
        control_.Start();
        FAIL() << "Start must fail at the settings";
    } catch (const Exception& error) {
        // The message shows a fixed relative name, although control_ was given the full path in
        // the temporary folder.
        EXPECT_EQ(error.message(), u"Unable to write to .\\Velkor.INI");
    }
    // The settings are written last, and their failure undoes nothing: the service stays Running
    // even though Start threw.
    EXPECT_EQ(control_.state(), State::Running);
}

}  // namespace
}  // namespace qz
