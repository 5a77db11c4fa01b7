/*
 * Composes the error text for a machine without an ODBC driver for SQL Server. One function probes
 * the machine and records what it finds as flags; the other builds the text from its arguments
 * alone, so it can be produced for any kind of machine.
 */
#include "db/MissingDriver.h"

#include "base/Exception.h"

#include <QFile>

namespace qz::db {
namespace {

// Where Debian's tdsodbc package keeps the entry that registers its driver.
constexpr const char* kFreeTdsRegistration = "/usr/share/tdsodbc/odbcinst.ini";

}  // namespace

DriverInstallContext ThisMachinesDriverInstallContext() {
    DriverInstallContext context;
#ifdef _WIN32
    context.windows = true;
#else
    context.debianPackages = QFile::exists(QStringLiteral("/etc/debian_version"));
    // The file shows only that the package is present. That its driver is unregistered follows
    // from the use in OpenEngine(), which asks after no wanted driver was listed.
    context.freeTdsUnregistered = QFile::exists(QString::fromLatin1(kFreeTdsRegistration));
#endif
    return context;
}

QString NoSqlServerDriverMessage(const QStringList& tried, const DriverInstallContext& context) {
    QString message =
        FormatMessage(QStringLiteral("No ODBC driver for SQL Server is installed (tried: %s)."),
                      {tried.join(QLatin1StringView(", "))});
    if (context.windows) {
        // Tested before debianPackages because both flags can be set on one machine, and there
        // registering the driver is what remains to be done, not installing the package.
        message += QStringLiteral(
            " Install Microsoft's \"ODBC Driver 18 for SQL Server\" on this computer, then start "
            "again.");
    } else if (context.freeTdsUnregistered) {
        message += FormatMessage(
            QStringLiteral(" FreeTDS's driver is installed but not registered with the ODBC driver "
                           "manager: run \"odbcinst -i -d -f %s\" as root, then start again."),
            {QString::fromLatin1(kFreeTdsRegistration)});
    } else if (context.debianPackages) {
        message += QStringLiteral(
            " Install FreeTDS's driver with \"apt-get install tdsodbc\" as root (or Microsoft's "
            "\"ODBC Driver 18 for SQL Server\"), then start again.");
    } else {
        message += QStringLiteral(
            " Install FreeTDS's ODBC driver (the package tdsodbc or freetds) or Microsoft's "
            "\"ODBC Driver 18 for SQL Server\" and register it with the ODBC driver manager "
            "(odbcinst -i -d), then start again.");
    }
    return message;
}

}  // namespace qz::db
