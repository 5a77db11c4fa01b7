/*
 * Finds the T-SQL test server through the state file of its fixture script, and pauses or resumes
 * it by running that script. FixtureTsql() reads the file anew on each call and ends in one of
 * three ways: a server, a machine marked absent, or a plain failure with its reason. The pause and
 * resume calls hand the same state file back to the script.
 */
#include "support/FixtureServers.h"

#include <QFile>
#include <QProcess>

#include <charconv>

#ifndef QZ_TSQL_STATE_FILE
#error QZ_TSQL_STATE_FILE must name the state file of the T-SQL fixture
#endif
#ifndef QZ_TSQL_FIXTURE_SCRIPT
#error QZ_TSQL_FIXTURE_SCRIPT must name the T-SQL fixture script
#endif

namespace qz::test {
namespace {

// Text that does not start with a number leaves 0, which FixtureTsql() takes for a missing port.
int Number(const std::string& text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

std::optional<std::map<std::string, std::string>> ReadFixtureState(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::map<std::string, std::string> values;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        // Splits at the first '=' alone, so "PASSWORD=a=b" keeps "a=b" as its value. Blank lines,
        // and the empty piece after the last newline, have no '=' and drop out.
        if (equals > 0) {
            values[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
        }
    }
    return values;
}

bool RunFixtureScript(const QString& script, const QString& command, const QString& stateFile) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("bash"), {script, command, stateFile});
    // The exit code means something only after a normal exit, so a crashed script is ruled out
    // first.
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

TsqlFixture FixtureTsql() {
    TsqlFixture fixture;
    const auto state = ReadFixtureState(QStringLiteral(QZ_TSQL_STATE_FILE));
    if (!state) {
        fixture.why = "the T-SQL fixture is not running (no state file " +
                      std::string(QZ_TSQL_STATE_FILE) +
                      "); run the tests through ctest, whose fixture test tsql_start starts it";
        return fixture;
    }
    // Checked before the port, since an absent server must be told from a broken state file.
    if (const auto absent = state->find("ABSENT"); absent != state->end()) {
        fixture.absent = true;
        fixture.why = absent->second;
        return fixture;
    }
    const auto get = [&](const char* key) {
        const auto found = state->find(key);
        return found == state->end() ? std::string() : found->second;
    };
    TsqlServer server;
    server.port = Number(get("PORT"));
    server.pgPort = Number(get("PGPORT"));
    server.user = QString::fromStdString(get("USER"));
    server.password = QString::fromStdString(get("PASSWORD"));
    server.folder = QString::fromStdString(get("FOLDER"));
    if (server.port == 0) {
        fixture.why = "the T-SQL fixture's state file names no port";
        return fixture;
    }
    fixture.server = server;
    return fixture;
}

bool PauseTsql() {
    return RunFixtureScript(QStringLiteral(QZ_TSQL_FIXTURE_SCRIPT), QStringLiteral("pause"),
                            QStringLiteral(QZ_TSQL_STATE_FILE));
}

bool ResumeTsql() {
    return RunFixtureScript(QStringLiteral(QZ_TSQL_FIXTURE_SCRIPT), QStringLiteral("resume"),
                            QStringLiteral(QZ_TSQL_STATE_FILE));
}

}  // namespace qz::test
