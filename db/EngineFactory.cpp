/*
 * Turns the server setting into an engine. Embedded and ODBC targets are built straight from the
 * setting, while a SQL Server instance first needs a search for an installed driver.
 */
#include "db/EngineFactory.h"

#include "base/Exception.h"
#include "db/ConnectionString.h"
#include "db/DatabaseError.h"
#include "db/MissingDriver.h"
#include "db/OdbcEngine.h"
#include "db/SqliteEngine.h"

namespace qz::db {

std::unique_ptr<Engine> OpenEngine(const ConnectionSettings& settings, const Timeouts& timeouts) {
    const ServerSetting server = ParseServerSetting(settings.server);
    switch (server.kind) {
        case ServerSetting::Kind::Sqlite:
            return std::make_unique<SqliteEngine>(server.target);
        case ServerSetting::Kind::Odbc:
            return std::make_unique<OdbcEngine>(
                OdbcConnectionString(server.target, settings.user, settings.password),
                OdbcEngine::Selection::WhenSqlServer, settings.password, timeouts);
        case ServerSetting::Kind::SqlServer:
            // Leaves the switch, so that installed drivers are listed for this kind alone.
            break;
    }
    const QString driver = ChooseSqlServerDriver(odbc::InstalledDrivers());
    // Stops before an empty driver name could reach the connection string; the error lists the
    // drivers looked for and how to install one.
    if (driver.isEmpty()) {
        throw DatabaseError(
            kProviderError,
            NoSqlServerDriverMessage(SqlServerDrivers(), ThisMachinesDriverInstallContext()));
    }
    return std::make_unique<OdbcEngine>(SqlServerConnectionString(driver, settings),
                                        OdbcEngine::Selection::Always, settings.password, timeouts);
}

}  // namespace qz::db
