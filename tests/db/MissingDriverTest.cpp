/*
 * Checks the full text of the missing-driver message, one fixed opening plus advice that depends
 * on the machine, by passing NoSqlServerDriverMessage a hand-made context for each kind of system.
 */
#include "db/ConnectionString.h"
#include "db/MissingDriver.h"

#include <gtest/gtest.h>

namespace qz::db {
namespace {

TEST(MissingDriverTest, NamesTheDriversLookedForAndHowToInstallOneHere) {
    // The names and their order must match what SqlServerDrivers() puts into the message, so a
    // change to that list means a change here.
    const QString tried = QStringLiteral(
        "No ODBC driver for SQL Server is installed (tried: ODBC Driver 18 for SQL Server, ODBC "
        "Driver 17 for SQL Server, FreeTDS, SQL Server).");
    // The context's flags are positional: the first gives the Windows advice, the second the
    // apt-get advice, and the third together with the second turns that into the registration
    // advice.
    const struct {
        const char* machine;
        DriverInstallContext context;
        const char* advice;
    } cases[] = {
        {"Windows",
         {true, false, false},
         " Install Microsoft's \"ODBC Driver 18 for SQL Server\" on this computer, then start "
         "again."},
        {"Debian without tdsodbc",
         {false, true, false},
         " Install FreeTDS's driver with \"apt-get install tdsodbc\" as root (or Microsoft's "
         "\"ODBC Driver 18 for SQL Server\"), then start again."},
        {"Debian with tdsodbc not registered",
         {false, true, true},
         " FreeTDS's driver is installed but not registered with the ODBC driver manager: run "
         "\"odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini\" as root, then start again."},
        {"another system",
         {false, false, false},
         " Install FreeTDS's ODBC driver (the package tdsodbc or freetds) or Microsoft's \"ODBC "
         "Driver 18 for SQL Server\" and register it with the ODBC driver manager (odbcinst -i "
         "-d), then start again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        EXPECT_EQ(NoSqlServerDriverMessage(SqlServerDrivers(), c.context),
                  tried + QString::fromUtf8(c.advice));
    }
}

}  // namespace
}  // namespace qz::db
