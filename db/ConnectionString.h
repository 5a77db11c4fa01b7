#pragma once

#include "db/Connection.h"

#include <QString>
#include <QStringList>

namespace qz::db {

// What the SQL server setting (Sunucu) names.
struct ServerSetting {
    enum class Kind {
        Sqlite,     // "sqlite:FOLDER": embedded, one read-only file per company in FOLDER
        Odbc,       // "odbc:CONNECTION STRING": any ODBC data source
        SqlServer,  // anything else: a SQL Server instance
    };
    Kind kind = Kind::SqlServer;
    QString target;  // the folder, the connection string or the server, without the prefix
};

ServerSetting ParseServerSetting(const QString& server);

// How a driver reads an attribute value. Microsoft's drivers end a braced value at a single "}"
// and read "}}" as one "}". FreeTDS ends it at the first "};" and keeps "}}" as is. psqlODBC
// keeps the braces of every value but the password as part of the value (a UID cannot be
// braced), and reads an unbraced password as a form value ("+" a blank, "%41" an "A"), a braced
// one as Microsoft's drivers do.
enum class OdbcQuoting { Microsoft, FreeTds, PostgreSql };

// The quoting of the driver a Driver attribute names (a name or a library path).
OdbcQuoting QuotingOfDriver(const QString& driver);

// `value` as it may follow "KEY=" in a connection string, braced when it could otherwise end the
// attribute early or be misread. Fails when the driver cannot carry it (any driver: a value
// holding a NUL; FreeTDS: a value holding "};"; psqlODBC: a value other than the password
// holding ";" or beginning with "{"); the message names `key`, never the value.
QString OdbcValue(OdbcQuoting quoting, const QString& key, const QString& value);

// An "odbc:" connection string with the settings' user and password appended as UID and PWD when
// they are not empty, quoted for the driver the string names.
QString OdbcConnectionString(const QString& given, const QString& user, const QString& password);

// A driver's message fit to be shown: wherever it echoes the password attribute of
// `connectionString`, the value reads "********"; elsewhere the password's own text is replaced
// only when it is at least four characters long, since a shorter one is part of too many words.
QString WithoutPassword(QString message, const QString& connectionString, const QString& password);

// The drivers tried for a SQL Server instance, first installed first.
const QStringList& SqlServerDrivers();
// The first of SqlServerDrivers() among `installed`; empty when none is.
QString ChooseSqlServerDriver(const QStringList& installed);

// A server as users write it: "host", "host,port", "host\instance", "." or "(local)" for this
// machine, optionally behind "tcp:". FreeTDS takes host and port apart and has no default port.
struct SqlServerAddress {
    QString host;
    QString instance;  // empty: none
    int port = 0;      // 0: none given (an instance is then found through the browser service)
};
SqlServerAddress SplitSqlServerAddress(const QString& server);

// The connection string for a SQL Server instance through `driver` (one of SqlServerDrivers()).
QString SqlServerConnectionString(const QString& driver, const ConnectionSettings& settings);

// The statement that makes "QZ_" + company the current database, the name bracketed so that the
// company code cannot add SQL of its own.
QString UseStatement(const QString& company);

}  // namespace qz::db
