#pragma once

#include <QString>
#include <QStringList>

namespace qz::db {

// What this machine offers for installing an ODBC driver for SQL Server.
struct DriverInstallContext {
    bool windows = false;
    bool debianPackages = false;  // Debian's package tools (Debian, Ubuntu and their kin)
    // Debian's FreeTDS driver package is there, but the ODBC driver manager does not list it.
    bool freeTdsUnregistered = false;
};

DriverInstallContext ThisMachinesDriverInstallContext();

// The error when none of `tried` is installed: which drivers were looked for, and how to install
// one here.
QString NoSqlServerDriverMessage(const QStringList& tried, const DriverInstallContext& context);

}  // namespace qz::db
