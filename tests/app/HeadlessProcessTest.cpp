// The headless program as a service manager sees it: log lines on standard output, the error
// of a failed Start on standard error with a non-zero exit, SIGTERM/SIGINT (on Windows
// Ctrl+Break/Ctrl+C) ending it with 0.

#include "support/CannedHttpServer.h"
#include "support/FileSizeLimit.h"
#include "support/Files.h"
#include "support/HeadlessService.h"
#include "support/RawHttpClient.h"
#include "support/StopProcess.h"
#include "support/Wine.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>

#ifdef __linux__
#include <sys/resource.h>

#include <QFile>
#endif
#ifdef _WIN32
#include "base/Platform.h"
#include "base/WindowsApi.h"
#endif

namespace qz {
namespace {

class HeadlessProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // An empty file is an empty SQLite database: enough for the company to be selected.
        test::WriteFile(dir_.filePath(QStringLiteral("QZ_DEMO.sqlite")), {});
    }

    void writeSettings(const QString& port, const QString& company = QStringLiteral("DEMO"),
                       const QString& extra = QString()) {
        writeFile(QStringLiteral("Sunucu=sqlite:%1\r\nFirma=%2\r\n").arg(dir_.path(), company),
                  port, extra);
    }
    // The [MSSQL] lines as given.
    void writeFile(const QString& mssql, const QString& port, const QString& extra = QString()) {
        test::WriteFile(
            settingsPath(),
            QStringLiteral("[MSSQL]\r\n%1[WebServis]\r\nUnvan=Şube\r\nTop=40\r\nPort=%2\r\n%3")
                .arg(mssql, port, extra)
                .toUtf8());
    }
    QString settingsPath() const { return dir_.filePath(QStringLiteral("Velkor.INI")); }
    QString settingsText() const { return QString::fromUtf8(test::ReadFile(settingsPath())); }

    void start(const QStringList& arguments = {QStringLiteral("--no-lookup")}) {
        service_.start(arguments);
    }
    bool waitUntilServing(std::uint16_t port) { return service_.waitUntilServing(port); }

    // The program ended after a whole Stop: exit code 0, the start and stop lines, no error.
    void expectCleanStop() {
        ASSERT_TRUE(process_.waitForFinished(20000));
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process_.exitCode(), 0);
        EXPECT_EQ(process_.readAllStandardOutput().toStdString(),
                  test::NativeLines(
                      QStringLiteral("Web Servis Başladı\nSQL Servis Başladı\nSQL Servis Durdu.\n"
                                     "Web Servis Durdu.\n"))
                      .toStdString());
        EXPECT_EQ(process_.readAllStandardError(), "");
    }

    QTemporaryDir dir_;
    test::HeadlessService service_{QStringLiteral(QZ_SERVER_BINARY), dir_.path()};
    QProcess& process_ = service_.process();
};

class TerminationTest : public HeadlessProcessTest,
                        public ::testing::WithParamInterface<test::StopKind> {};

TEST_P(TerminationTest, StopsAndExitsWithZero) {
    const std::uint16_t port = test::FreePort();
    writeSettings(QString::number(port));
    start();
    ASSERT_TRUE(waitUntilServing(port)) << process_.readAllStandardError().toStdString();

    if (!test::SendStop(process_, GetParam())) {
        // Ended the usual way: a killed program can leave its console's host behind, holding
        // this test's output open.
        ASSERT_TRUE(service_.stop());
        ASSERT_TRUE(test::UnderWine()) << "could not send " << test::StopKindName(GetParam());
        GTEST_SKIP() << "Wine cannot send " << test::StopKindName(GetParam());
    }
    expectCleanStop();

    // The position keys kept what the file had; the title came through in the file's encoding.
    const QString text = settingsText();
    EXPECT_TRUE(
        text.contains(QStringLiteral("Unvan=Şube\r\nTop=40\r\nPort=%1\r\nLeft=0\r\n").arg(port)))
        << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest,
                         ::testing::Values(test::StopKind::Terminate, test::StopKind::Interrupt),
                         [](const auto& stop) { return test::StopKindName(stop.param); });

#ifdef _WIN32
// Log lines are UTF-8: on a console of its own the program switches it to UTF-8 output while it
// runs, so Turkish letters show.
TEST_F(HeadlessProcessTest, AConsoleShowsUtf8WhileTheServiceRuns) {
    const std::uint16_t port = test::FreePort();
    writeSettings(QString::number(port));
    // The starter gave the program a console of its own.
    const auto prepared = process_.createProcessArgumentsModifier();
    process_.setCreateProcessArgumentsModifier(
        [prepared](QProcess::CreateProcessArguments* arguments) {
            prepared(arguments);
            // Standard output and error go to the program's console, not to pipes.
            arguments->startupInfo->dwFlags &= ~static_cast<DWORD>(STARTF_USESTDHANDLES);
        });
    process_.start(QStringLiteral(QZ_SERVER_BINARY),
                   {QStringLiteral("--headless"), QStringLiteral("--no-lookup")});
    ASSERT_TRUE(process_.waitForStarted());
    ASSERT_TRUE(waitUntilServing(port));

    ::FreeConsole();
    ASSERT_NE(::AttachConsole(static_cast<DWORD>(process_.processId())), 0) << ::GetLastError();
    const UINT codePage = ::GetConsoleOutputCP();
    ::FreeConsole();
    EXPECT_EQ(codePage, static_cast<UINT>(CP_UTF8));
    ASSERT_TRUE(test::SendStop(process_, test::StopKind::Interrupt));
    ASSERT_TRUE(process_.waitForFinished(20000));
    EXPECT_EQ(process_.exitCode(), 0);
}
#endif

#ifdef _WIN32
// Logoff and shutdown reach a program that loads user32 as window messages, not as console
// events: the hidden window of the program hands them to the same clean stop.
class SessionEndTest : public HeadlessProcessTest, public ::testing::WithParamInterface<LPARAM> {};

HWND SessionWindowOf(qint64 processId) {
    HWND found = nullptr;
    for (HWND window = ::FindWindowExW(nullptr, nullptr, platform::kSessionWindowClass, nullptr);
         window != nullptr && found == nullptr;
         window = ::FindWindowExW(nullptr, window, platform::kSessionWindowClass, nullptr)) {
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner == static_cast<DWORD>(processId)) {
            found = window;
        }
    }
    return found;
}

TEST_P(SessionEndTest, StopsCleanlyBeforeTheSessionEnds) {
    const std::uint16_t port = test::FreePort();
    writeSettings(QString::number(port));
    start();
    ASSERT_TRUE(waitUntilServing(port)) << process_.readAllStandardError().toStdString();
    const HWND window = SessionWindowOf(process_.processId());
    ASSERT_NE(window, nullptr);

    DWORD_PTR answer = 0;
    ASSERT_NE(
        ::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, GetParam(), SMTO_BLOCK, 5000, &answer),
        0);
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    // The program ends while it handles this message, once Stop has finished.
    ::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, GetParam(), SMTO_BLOCK, 20000, &answer);
    expectCleanStop();
}

INSTANTIATE_TEST_SUITE_P(Windows, SessionEndTest,
                         ::testing::Values(static_cast<LPARAM>(ENDSESSION_LOGOFF), LPARAM{0}),
                         [](const auto& end) {
                             return std::string(end.param != 0 ? "Logoff" : "Shutdown");
                         });
#endif

#ifdef __linux__
// The soft and hard limit of open files of a running process, as /proc shows them.
std::pair<std::string, std::string> OpenFileLimits(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Max open files")) {
            const QList<QByteArray> words = line.mid(14).simplified().split(' ');
            return {words.value(0).toStdString(), words.value(1).toStdString()};
        }
    }
    return {};
}

TEST_F(HeadlessProcessTest, RaisesItsDescriptorLimitToTheHardLimit) {
    // Started with the usual small soft limit, as a login shell gives it.
    process_.setChildProcessModifier([] {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    const std::uint16_t port = test::FreePort();
    writeSettings(QString::number(port));
    start();
    ASSERT_TRUE(waitUntilServing(port)) << process_.readAllStandardError().toStdString();
    const auto [soft, hard] = OpenFileLimits(process_.processId());
    ASSERT_FALSE(hard.empty());
    EXPECT_EQ(soft, hard);
}
#endif

struct FailedStartCase {
    const char* name;
    const char* port;  // "held": a port another socket listens on
    const char* company;
    const char* message;  // the first line of standard error
};

class FailedStartTest : public HeadlessProcessTest,
                        public ::testing::WithParamInterface<FailedStartCase> {};

TEST_P(FailedStartTest, PrintsTheErrorAndExitsNonZero) {
    const FailedStartCase& c = GetParam();
    asio::io_context io;
    asio::ip::tcp::acceptor holder(io);
    QString port = QString::fromUtf8(c.port);
    if (port == u"held") {
        const std::uint16_t p = test::FreePort();
        holder = asio::ip::tcp::acceptor(io, asio::ip::tcp::endpoint(asio::ip::tcp::v4(), p));
        port = QString::number(p);
    } else if (port == u"free") {
        port = QString::number(test::FreePort());
    }
    writeSettings(port, QString::fromUtf8(c.company));
    start();
    ASSERT_TRUE(process_.waitForFinished(20000));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(process_.exitCode(), 0);
    const QString error = QString::fromUtf8(process_.readAllStandardError());
    EXPECT_TRUE(error.startsWith(test::NativeLines(QString::fromUtf8(c.message))))
        << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, FailedStartTest,
    ::testing::Values(
        FailedStartCase{"NotANumber", "80a", "DEMO", "'80a' is not a valid integer value\n"},
        FailedStartCase{"PortHeld", "held", "DEMO",
                        "Could not bind socket. Address and port are already in use.\n"},
        FailedStartCase{"NoCompany", "free", "NONE", "Cannot open database \"QZ_NONE\""}),
    [](const auto& test) { return std::string(test.param.name); });

#if defined(QZ_HAVE_FILE_SIZE_LIMIT)
// A settings file that cannot be written fails only the last step of Start: the service says so
// and serves on, so a service manager does not restart it over and over.
TEST_F(HeadlessProcessTest, SettingsThatCannotBeWrittenAtStartAreReportedAndServingGoesOn) {
    const std::uint16_t port = test::FreePort();
    writeSettings(QString::number(port));
    const QString before = settingsText();
    {
        // The service keeps the limit: no settings file fits into it.
        test::FileSizeLimit limit(16);
        start();
    }
    ASSERT_TRUE(waitUntilServing(port)) << process_.readAllStandardError().toStdString();
    EXPECT_EQ(test::Exchange(port, "GET /topla?a=1&b=2 HTTP/1.0\r\n\r\n").body(), "3");

    ASSERT_TRUE(service_.stop());
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(process_.readAllStandardError()),
              QStringLiteral("Unable to write to .\\Velkor.INI\n"));
    EXPECT_EQ(QString::fromUtf8(process_.readAllStandardOutput()),
              QStringLiteral("Web Servis Başladı\nSQL Servis Başladı\nSQL Servis Durdu.\n"
                             "Web Servis Durdu.\n"));
    EXPECT_EQ(settingsText(), before);
}
#endif

TEST_F(HeadlessProcessTest, TheLookupRunsFirstAndItsAddressBecomesTheHost) {
    test::CannedHttpServer site(
        {{"/ip/%C5%9Eube/robot.php", "85.105.1.2"}, {"/ip/%C5%9Eube/index.html", ""}});
    const std::uint16_t port = test::FreePort();
    writeSettings(QString::number(port), QStringLiteral("DEMO"), QStringLiteral("GETIP=1\r\n"));
    start({QStringLiteral("--lookup-base"),
           QStringLiteral("http://127.0.0.1:%1/ip/").arg(site.port())});
    ASSERT_TRUE(waitUntilServing(port)) << process_.readAllStandardError().toStdString();
    test::RequestStop(process_);
    ASSERT_TRUE(process_.waitForFinished(20000));
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_TRUE(
        QString::fromUtf8(process_.readAllStandardOutput())
            .startsWith(test::NativeLines(QStringLiteral("Ip:85.105.1.2\nWeb Servis Başladı\n"))));
    EXPECT_EQ(site.paths(),
              (std::vector<std::string>{"/ip/%C5%9Eube/robot.php", "/ip/%C5%9Eube/index.html"}));
    EXPECT_TRUE(settingsText().contains(QStringLiteral("Host=http://85.105.1.2\r\n")))
        << settingsText().toStdString();
}

TEST_F(HeadlessProcessTest, AnUnreachableLookupStopsStartBeforeAnythingListens) {
    const std::uint16_t port = test::FreePort();
    writeSettings(QString::number(port));
    const QString before = settingsText();
    start({QStringLiteral("--lookup-base"),
           QStringLiteral("http://127.0.0.1:%1/").arg(test::FreePort())});
    ASSERT_TRUE(process_.waitForFinished(20000));
    EXPECT_EQ(process_.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(process_.readAllStandardError())
                    .startsWith(QStringLiteral("Error sending data: (111) Connection refused")));
    EXPECT_EQ(process_.readAllStandardOutput(), "");
    EXPECT_EQ(settingsText(), before);
    EXPECT_THROW(test::RawHttpClient{port}, std::system_error);
}

// A database port that accepts connections and never answers.
class SilentDatabaseTest : public HeadlessProcessTest {
  protected:
    void SetUp() override {
        HeadlessProcessTest::SetUp();
        silent_ = std::make_unique<asio::ip::tcp::acceptor>(
            io_, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    }
    // The SQL Server form pointed at the silent port, with the [MSSQL] lines `extra`.
    void writeSilentSettings(std::uint16_t httpPort, const QString& extra) {
        writeFile(QStringLiteral("Sunucu=127.0.0.1,%1\r\nKullanici=sa\r\nParola=Gizli1\r\n%2")
                      .arg(silent_->local_endpoint().port())
                      .arg(extra),
                  QString::number(httpPort));
    }
    void expectFailedLogin() {
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process_.exitCode(), 1);
        const QString error = QString::fromUtf8(process_.readAllStandardError());
        EXPECT_FALSE(error.trimmed().isEmpty());
        EXPECT_FALSE(error.contains(QStringLiteral("Gizli1"))) << error.toStdString();
        std::cout << "login: " << error.toStdString();
        EXPECT_EQ(QString::fromUtf8(process_.readAllStandardOutput()),
                  test::NativeLines(QStringLiteral("Web Servis Başladı\nSQL Servis Başladı\n")));
    }

    asio::io_context io_;
    std::unique_ptr<asio::ip::tcp::acceptor> silent_;
};

// The stop request (SIGTERM; on Windows Ctrl+C) waits until the login gives up: at the latest
// after the connection time-out.
TEST_F(SilentDatabaseTest, SigtermDuringTheLoginEndsTheServiceWithinTheConnectionTimeOut) {
    const std::uint16_t port = test::FreePort();
    writeSilentSettings(port, QStringLiteral("ConnectionTimeout=3\r\n"));
    start();
    // The listener is up before the database step, which is waiting now.
    ASSERT_TRUE(waitUntilServing(port)) << process_.readAllStandardError().toStdString();
    const auto signalled = std::chrono::steady_clock::now();
    test::RequestStop(process_);
    ASSERT_TRUE(process_.waitForFinished(20000));
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(8));
    expectFailedLogin();
}

// Without the key the login waits the client's default of 15 seconds, never for good.
TEST_F(SilentDatabaseTest, WithoutTheKeyTheLoginGivesUpAfterFifteenSeconds) {
    const std::uint16_t port = test::FreePort();
    writeSilentSettings(port, QString());
    const auto started = std::chrono::steady_clock::now();
    start();
    ASSERT_TRUE(process_.waitForFinished(60000)) << "the login never gave up";
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::seconds(14));
    EXPECT_LT(took, std::chrono::seconds(40));
    expectFailedLogin();
}

#ifndef _WIN32
// unixODBC reads its driver list from ODBCSYSINI; Windows keeps it in the registry (and a program
// under Wine asks the host's unixODBC, which the program's environment does not reach).
TEST_F(HeadlessProcessTest, WithoutASqlServerDriverStartSaysWhichWereTriedAndHowToInstallOne) {
    // A driver manager whose configuration lists no driver at all.
    QTemporaryDir odbc;
    ASSERT_TRUE(odbc.isValid());
    test::WriteFile(odbc.filePath(QStringLiteral("odbcinst.ini")), {});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ODBCSYSINI"), odbc.path());
    environment.insert(QStringLiteral("HOME"), odbc.path());
    process_.setProcessEnvironment(environment);
    writeFile(QStringLiteral("Sunucu=127.0.0.1\r\n"), QString::number(test::FreePort()));
    start();
    ASSERT_TRUE(process_.waitForFinished(20000));
    EXPECT_EQ(process_.exitCode(), 1);
    const QString error = QString::fromUtf8(process_.readAllStandardError());
    EXPECT_TRUE(error.startsWith(QStringLiteral(
        "No ODBC driver for SQL Server is installed (tried: ODBC Driver 18 for SQL Server, ODBC "
        "Driver 17 for SQL Server, FreeTDS, SQL Server). ")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(", then start again.\n"))) << error.toStdString();
    std::cout << error.toStdString();
}
#endif

#ifndef _WIN32
// POSIX: the environment names the locale (Windows has no such thing to miss).
TEST_F(HeadlessProcessTest, ARegionalSettingThatIsNotInstalledIsLoggedWithTheSeparatorUsed) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LC_CTYPE"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("LANG"), QStringLiteral("tr_XX.UTF-8"));
    process_.setProcessEnvironment(environment);
    const std::uint16_t port = test::FreePort();
    writeSettings(QString::number(port));
    start();
    ASSERT_TRUE(waitUntilServing(port)) << process_.readAllStandardError().toStdString();
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(20000));
    EXPECT_EQ(process_.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(process_.readAllStandardOutput())
                    .startsWith(QStringLiteral(
                        "The locale \"tr_XX.UTF-8\" that LANG names is not installed on this "
                        "machine; numbers use \".\" as the decimal separator\n"
                        "Web Servis Başladı\n")));
}
#endif

TEST(CommandLine, HelpAndVersionAnswerAndExitZero) {
    for (const char* option : {"--help", "--version"}) {
        QProcess process;
        process.start(QStringLiteral(QZ_SERVER_BINARY), {QString::fromLatin1(option)});
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 0) << option;
        EXPECT_FALSE(process.readAllStandardOutput().isEmpty()) << option;
    }
    QProcess wrong;
    wrong.start(QStringLiteral(QZ_SERVER_BINARY), {QStringLiteral("--no-such-option")});
    ASSERT_TRUE(wrong.waitForFinished(20000));
    EXPECT_NE(wrong.exitCode(), 0);
}

}  // namespace
}  // namespace qz
