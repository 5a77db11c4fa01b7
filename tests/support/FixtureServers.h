#pragma once

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace qz::test {

// The KEY=VALUE lines of a fixture script's state file; nothing when the file cannot be read.
std::optional<std::map<std::string, std::string>> ReadFixtureState(const QString& path);

// Runs "bash SCRIPT COMMAND STATE"; false when it failed or took longer than two minutes.
bool RunFixtureScript(const QString& script, const QString& command, const QString& stateFile);

// The throw-away T-SQL server of the CTest fixture (TsqlFixture.sh).
struct TsqlServer {
    int port = 0;    // TDS
    int pgPort = 0;  // the same server's PostgreSQL port
    QString user;    // a sysadmin login
    QString password;
    QString folder;  // the server's scratch folder, removed with it
};

// The fixture's server; nothing with `why` filled when there is none. `absent` tells a machine
// without a T-SQL server (whose cases skip with `why`) from a fixture that failed or did not run.
struct TsqlFixture {
    std::optional<TsqlServer> server;
    std::string why;
    bool absent = false;
};
TsqlFixture FixtureTsql();

// Stops and starts the fixture's server; false when that failed.
bool PauseTsql();
bool ResumeTsql();

}  // namespace qz::test
