// qzdemo as an operator runs it: the folder it writes (the company and a Velkor.INI) is served
// by the program as it stands, a Velkor.INI that is there keeps what it holds, the command line.

#include "support/Files.h"
#include "support/HeadlessService.h"
#include "support/RawHttpClient.h"
#include "support/StopProcess.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qz {
namespace {

// The exit code stays -1 when the program did not start, crashed or ran out of time, so it matches
// neither the 0 nor the 2 the tests expect.
struct DemoRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs qzdemo to its end and collects both outputs as UTF-8. The wait is limited to 60 seconds, so
// a hanging program fails its test instead of blocking the whole run.
DemoRun Demo(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(QZ_DEMO_BINARY), arguments);
    DemoRun run;
    // After a crash exitCode() has no meaning, hence the check of the exit status as well.
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Gives each test a temporary directory of its own, which is removed with the fixture.
class DemoProgramTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // The space makes the printed command need quotes, and "ş" takes two bytes in UTF-8 but one in
    // Windows-1254, so a wrong encoding shows up in the file. The folder is only named here; a
    // test that needs it beforehand has to create it.
    QString folder() const { return dir_.filePath(QStringLiteral("şirket demo")); }
    QString settingsPath() const { return folder() + QStringLiteral("/Velkor.INI"); }

    QTemporaryDir dir_;
};

// Follows the whole path of an operator: write the folder, check the settings file byte for byte,
// check the printed command, then serve from the folder and ask for a record.
TEST_F(DemoProgramTest, WritesAFolderThatServesAsItStands) {
    const std::uint16_t port = test::FreePort();
    const DemoRun run =
        Demo({QStringLiteral("--out"), folder(), QStringLiteral("--port"), QString::number(port)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The settings file and the printed command both name the folder by its absolute path, so the
    // expected texts are built from that.
    const QString absolute = QDir(folder()).absolutePath();
    // Windows-1254 with CR LF, as the ERP writes it: "ş" is one byte. The folder is written the
    // system's way (backslashes on Windows).
    EXPECT_EQ(test::ReadFile(settingsPath()),
              QByteArray("[MSSQL]\r\nSunucu=sqlite:") +
                  QDir::toNativeSeparators(absolute).toUtf8().replace("\xC5\x9F", "\xFE") +
                  "\r\nKullanici=\r\nParola=\r\nFirma=ADMIN\r\n\r\n[WebServis]\r\nUnvan=demo\r\n"
                  "Host=http://localhost\r\nPort=" +
                  QByteArray::number(port) + "\r\n");
    EXPECT_TRUE(run.out.contains(test::NativeLines(
        QDir::toNativeSeparators(QStringLiteral("/Velkor.INI: serves it on port %1\n").arg(port)))))
        << run.out.toStdString();

    // The printed command, run from where it says.
    const QString command = run.out.section(QStringLiteral("To serve it: "), 1).trimmed();
    // The program beside qzdemo (quoted too when its path needs it).
#ifdef _WIN32
    // The command prompt's form.
    EXPECT_TRUE(command.startsWith(
                    QStringLiteral("cd /d \"%1\" && ").arg(QDir::toNativeSeparators(absolute))) &&
                command.contains(QStringLiteral("qzwebserver.exe")) &&
                command.endsWith(QStringLiteral(" --headless --no-lookup")))
        << command.toStdString();
#else
    // Single quotes keep the space in the folder's name from splitting the argument of cd.
    EXPECT_TRUE(command.startsWith(QStringLiteral("cd '%1' && ").arg(absolute)) &&
                command.contains(QStringLiteral(QZ_SERVER_BINARY)) &&
                command.endsWith(QStringLiteral(" --headless --no-lookup")))
        << command.toStdString();
#endif
    // The server is started here through the helper, not by running the printed command.
    test::HeadlessService service(QStringLiteral(QZ_SERVER_BINARY), absolute);
    service.start();
    ASSERT_TRUE(service.waitUntilServing(port))
        << service.process().readAllStandardError().toStdString();
    const test::RawReply reply =
        test::Exchange(port, "GET /user?ara=P01 HTTP/1.1\r\nHost: t\r\n\r\n");
    EXPECT_EQ(reply.statusLine(), "HTTP/1.1 200 OK");
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the record open.
    EXPECT_EQ(reply.body().rfind("{\"User\":[{\"Kod\":\"P01\",", 0), 0u) << reply.body();
}

TEST_F(DemoProgramTest, AVelkorIniThatIsThereChangesOnlyInItsPortAndOnlyWhenAsked) {
    ASSERT_TRUE(QDir().mkpath(folder()));
    // Unlike a file qzdemo writes itself, this one has a comment, LF line ends, UTF-8 text, a
    // lower-case section name and spaces around "=". Rewriting it in the program's own form would
    // change its bytes and fail the comparisons below.
    const QByteArray own =
        "; the operator's own\n[MSSQL]\nSunucu=sql.example\nFirma=X\n"
        "[webservis]\nport = 7000\nUnvan=Şube\n";
    test::WriteFile(settingsPath(), own);

    // Without --port the existing file must stay identical, even though it lacks keys that a new
    // one would get.
    DemoRun run = Demo({QStringLiteral("--out"), folder()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(test::ReadFile(settingsPath()), own);
    EXPECT_TRUE(run.out.contains(test::NativeLines(
        QDir::toNativeSeparators(QStringLiteral("/Velkor.INI: there already, left as it is\n")))))
        << run.out.toStdString();

    // The second run works on the same file, which the first one left untouched.
    run =
        Demo({QStringLiteral("--out"), folder(), QStringLiteral("--port"), QStringLiteral("9191")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The expected bytes come from the original with only the number exchanged: the spacing around
    // "=" and the key's lower case must survive.
    QByteArray expected = own;
    expected.replace("port = 7000", "port = 9191");
    EXPECT_EQ(test::ReadFile(settingsPath()), expected);
    EXPECT_TRUE(run.out.contains(test::NativeLines(QDir::toNativeSeparators(
        QStringLiteral("/Velkor.INI: there already, its port set to 9191\n")))))
        << run.out.toStdString();
}

// Help that was asked for goes to standard output, while the usage text after a mistake goes to
// standard error, leaving standard output empty for a script that reads it.
TEST(DemoCommandLine, HelpExitsZeroAndMistakesExitTwo) {
    const DemoRun help = Demo({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: qzdemo"))) << help.out.toStdString();
    EXPECT_EQ(help.err, QString());
    // A port out of range, a port with trailing letters, an unknown scale, an option without its
    // value and an unknown option.
    const QStringList mistakes[] = {
        {QStringLiteral("--port"), QStringLiteral("0")},
        {QStringLiteral("--port"), QStringLiteral("80a")},
        {QStringLiteral("--scale"), QStringLiteral("huge")},
        {QStringLiteral("--out")},
        {QStringLiteral("--no-such-option")},
    };
    for (const QStringList& arguments : mistakes) {
        const DemoRun run = Demo(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("usage: qzdemo")));
        EXPECT_EQ(run.out, QString());
    }
}

}  // namespace
}  // namespace qz
