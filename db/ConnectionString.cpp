/*
 * Turns the server, user, password and company settings into ODBC connection strings and the
 * statement that selects the company database. The driver's name decides the quoting, because
 * drivers disagree on how a value with special characters is written. OdbcConnectionString()
 * completes a string the user supplied, while SqlServerConnectionString() builds one from the
 * separate settings; both write values through Attribute() and OdbcValue(). A parser for such
 * strings finds the driver in a given string and the password text that WithoutPassword() hides in
 * messages.
 */
#include "db/ConnectionString.h"

#include "base/Exception.h"
#include "db/DatabaseError.h"

#include <charconv>
#include <vector>

namespace qz::db {
namespace {

const QString kFreeTdsDriver = QStringLiteral("FreeTDS");
const QString kDriver18 = QStringLiteral("ODBC Driver 18 for SQL Server");

bool StartsWithCaseless(const QString& text, QLatin1StringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// Blanks inside a value are harmless; only those at its ends call for braces. An empty value needs
// none, and the test for it must come before front() and back(), which require at least one
// character.
bool NeedsBraces(const QString& value) {
    if (value.contains(u';') || value.contains(u'{') || value.contains(u'}')) {
        return true;
    }
    return !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
}

QString Attribute(OdbcQuoting quoting, const QString& key, const QString& value) {
    return key + u'=' + OdbcValue(quoting, key, value) + u';';
}

// One attribute of a connection string: its name, trimmed, and where its text begins and ends
// (the name, "=" and the value as written, without the ";" after it).
struct AttributeSpan {
    QString name;
    // Leading blanks before the name are left out, so begin points at its first letter. For a
    // braced value end lies just after the closing brace.
    qsizetype begin = 0;
    qsizetype end = 0;
    QString value;  // read the way Microsoft's parser reads it
};

// Splits the string from left to right. PWD={a}}b};UID=x gives PWD with the value a}b, then UID
// with the value x. Text after the last attribute that has no "=" is ignored.
std::vector<AttributeSpan> Attributes(const QString& connection) {
    std::vector<AttributeSpan> attributes;
    qsizetype i = 0;
    const qsizetype n = connection.size();
    while (i < n) {
        const qsizetype equals = connection.indexOf(u'=', i);
        if (equals < 0) {
            break;
        }
        AttributeSpan attribute;
        attribute.name = connection.mid(i, equals - i).trimmed();
        attribute.begin = i;
        while (attribute.begin < equals && connection[attribute.begin].isSpace()) {
            ++attribute.begin;
        }
        qsizetype j = equals + 1;
        if (j < n && connection[j] == u'{') {
            ++j;
            while (j < n) {
                if (connection[j] == u'}') {
                    // A doubled brace stands for one brace in the value; a single one ends it.
                    // Looking one character ahead tells them apart.
                    if (j + 1 < n && connection[j + 1] == u'}') {
                        attribute.value += u'}';
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                attribute.value += connection[j++];
            }
            attribute.end = j;
            // Searched from behind the closing brace, so a ";" inside the braces does not end the
            // attribute. Whatever stands between the brace and the ";" is skipped.
            const qsizetype semicolon = connection.indexOf(u';', j);
            j = semicolon < 0 ? n : semicolon + 1;
        } else {
            const qsizetype semicolon = connection.indexOf(u';', j);
            attribute.end = semicolon < 0 ? n : semicolon;
            attribute.value = connection.mid(j, attribute.end - j);
            // Without a final ";" this is n + 1, which still ends the loop.
            j = attribute.end + 1;
        }
        attributes.push_back(std::move(attribute));
        i = j;
    }
    return attributes;
}

// The value of `key` in a connection string, read the way Microsoft's parser does.
QString FindAttribute(const QString& connection, QStringView key) {
    // The first of several attributes with the same name wins. An absent attribute and an empty
    // one both give an empty string.
    for (const AttributeSpan& attribute : Attributes(connection)) {
        if (attribute.name.compare(key, Qt::CaseInsensitive) == 0) {
            return attribute.value;
        }
    }
    return {};
}

bool IsPasswordKey(const QString& key) {
    return key.compare(QLatin1StringView("PWD"), Qt::CaseInsensitive) == 0 ||
           key.compare(QLatin1StringView("Password"), Qt::CaseInsensitive) == 0;
}

// The message names the attribute but not its value, which may be the password.
[[noreturn]] void FailToCarry(const char* driver, const QString& key, const char* what) {
    throw DatabaseError(
        kDatabaseError,
        FormatMessage(QStringLiteral("The %s driver cannot take a %s value that %s"),
                      {QString::fromLatin1(driver), key, QString::fromLatin1(what)}));
}

QString Braced(const QString& value) {
    QString doubled = value;
    doubled.replace(u'}', QLatin1StringView("}}"));
    return u'{' + doubled + u'}';
}

}  // namespace

// Looks for parts of the name, so it recognizes a library path such as libtdsodbc.so as well as a
// registered driver name. An empty name, as from a string with a DSN and no Driver, falls through
// to Microsoft's rules.
OdbcQuoting QuotingOfDriver(const QString& driver) {
    const auto names = [&driver](const char* part) {
        return driver.contains(QLatin1StringView(part), Qt::CaseInsensitive);
    };
    if (names("freetds") || names("tdsodbc")) {
        return OdbcQuoting::FreeTds;
    }
    if (names("postgres") || names("psqlodbc")) {
        return OdbcQuoting::PostgreSql;
    }
    return OdbcQuoting::Microsoft;
}

namespace {

int ParsePort(const QString& text, const QString& server) {
    const std::string digits = text.trimmed().toStdString();
    int port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // from_chars stops at the first character that is no digit, so the end is compared too:
    // "1433x" would otherwise pass as 1433. A number too large for int is caught by the error
    // code.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        port < 1 || port > 65535) {
        throw DatabaseError(
            kDatabaseError,
            FormatMessage(QStringLiteral("The port of the SQL server \"%s\" is not a number from "
                                         "1 to 65535"),
                          {server}));
    }
    return port;
}

}  // namespace

// The prefix counts only at the very start, in any case, and is cut off by its length:
// "SQLite:data" gives "data". Everything without a known prefix is taken as a SQL Server address,
// untouched.
ServerSetting ParseServerSetting(const QString& server) {
    if (StartsWithCaseless(server, QLatin1StringView("sqlite:"))) {
        return {ServerSetting::Kind::Sqlite, server.mid(7)};
    }
    if (StartsWithCaseless(server, QLatin1StringView("odbc:"))) {
        return {ServerSetting::Kind::Odbc, server.mid(5)};
    }
    return {ServerSetting::Kind::SqlServer, server};
}

QString OdbcValue(OdbcQuoting quoting, const QString& key, const QString& value) {
    // Drivers read the connection string as a C string: the rest of it would be lost.
    if (value.contains(QChar(u'\0'))) {
        FailToCarry("ODBC", key, "contains a NUL character");
    }
    if (quoting == OdbcQuoting::PostgreSql) {
        if (IsPasswordKey(key)) {
            // Braced, it is read as it stands; unbraced, "+" and "%" would be decoded.
            return Braced(value);
        }
        // Values other than the password are written without braces here, so one that would need
        // them is refused instead of being cut at the ";".
        if (value.contains(u';') || value.startsWith(u'{')) {
            FailToCarry("PostgreSQL", key, "contains \";\" or begins with \"{\"");
        }
        return value;
    }
    if (!NeedsBraces(value)) {
        return value;
    }
    if (quoting == OdbcQuoting::FreeTds) {
        // Braces are not doubled for this driver. Attribute() puts ";" after the closing brace, so
        // "};" marks the end of the value, and the same pair inside would end it early.
        if (value.contains(QLatin1StringView("};"))) {
            FailToCarry("FreeTDS", key, "contains \"};\"");
        }
        return u'{' + value + u'}';
    }
    // With the inner brace doubled, a;b} is written {a;b}}}: two braces for the one in the value
    // and one to close.
    return Braced(value);
}

QString WithoutPassword(QString message, const QString& connectionString, const QString& password) {
    // An echo of the connection string, or of its password attribute, as the driver got it.
    for (const AttributeSpan& attribute : Attributes(connectionString)) {
        if (IsPasswordKey(attribute.name) && attribute.end > attribute.begin) {
            const qsizetype equals = connectionString.indexOf(u'=', attribute.begin);
            const QString written =
                connectionString.mid(attribute.begin, attribute.end - attribute.begin);
            // The name and "=" stay, so PWD={a;b} becomes PWD=********. This pass is needed beside
            // the next one because the written form can differ from the password itself: ab}c;
            // stands there as {ab}}c;}.
            message.replace(written,
                            connectionString.mid(attribute.begin, equals + 1 - attribute.begin) +
                                QStringLiteral("********"));
        }
    }
    // Replacing a very short password would put asterisks into ordinary words of the message, and
    // an empty one would match between all its characters.
    if (password.size() >= 4) {
        message.replace(password, QStringLiteral("********"));
    }
    return message;
}

QString OdbcConnectionString(const QString& given, const QString& user, const QString& password) {
    const OdbcQuoting quoting = QuotingOfDriver(FindAttribute(given, u"Driver"));
    QString out = given;
    // The separator is added only when something follows it: "DSN=x" with the user "u" becomes
    // "DSN=x;UID=u;", while without user and password the given string comes back unchanged.
    if ((!user.isEmpty() || !password.isEmpty()) && !out.isEmpty() && !out.endsWith(u';')) {
        out += u';';
    }
    if (!user.isEmpty()) {
        out += Attribute(quoting, QStringLiteral("UID"), user);
    }
    if (!password.isEmpty()) {
        out += Attribute(quoting, QStringLiteral("PWD"), password);
    }
    return out;
}

// In order of preference: ChooseSqlServerDriver() takes the first one installed, so moving an
// entry changes the driver in use. The list is built at the first call from constants of this
// file, which must be initialized by then; a static initializer elsewhere must not call it.
const QStringList& SqlServerDrivers() {
    static const QStringList drivers = {kDriver18, QStringLiteral("ODBC Driver 17 for SQL Server"),
                                        kFreeTdsDriver, QStringLiteral("SQL Server")};
    return drivers;
}

QString ChooseSqlServerDriver(const QStringList& installed) {
    for (const QString& driver : SqlServerDrivers()) {
        if (installed.contains(driver, Qt::CaseInsensitive)) {
            // The spelling of the list is returned, not that of the installed driver; an empty
            // result means none was found.
            return driver;
        }
    }
    return {};
}

// "tcp:SRV\INST,1500" gives host SRV and port 1500 without an instance; "SRV\INST" gives host SRV
// and instance INST with port 0; "." gives localhost and port 1433.
SqlServerAddress SplitSqlServerAddress(const QString& server) {
    QString rest = server.trimmed();
    if (StartsWithCaseless(rest, QLatin1StringView("tcp:"))) {
        rest = rest.mid(4).trimmed();
    }
    SqlServerAddress address;
    // The port goes first, because it stands last: split at the backslash first, the instance name
    // would swallow ",1500".
    const qsizetype comma = rest.indexOf(u',');
    if (comma >= 0) {
        address.port = ParsePort(rest.mid(comma + 1), server);
        rest = rest.left(comma).trimmed();
    }
    const qsizetype backslash = rest.indexOf(u'\\');
    if (backslash >= 0) {
        // With a port given the instance name is not needed to find the server.
        if (address.port == 0) {
            address.instance = rest.mid(backslash + 1).trimmed();
        }
        rest = rest.left(backslash).trimmed();
    }
    if (rest.isEmpty() || rest == QLatin1StringView(".") ||
        rest.compare(QLatin1StringView("(local)"), Qt::CaseInsensitive) == 0) {
        rest = QStringLiteral("localhost");
    }
    address.host = rest;
    // Port 0 means that none was given, which ParsePort() can never return. With an instance name
    // it stays 0, leaving the port to be found by that name.
    if (address.port == 0 && address.instance.isEmpty()) {
        address.port = 1433;
    }
    return address;
}

QString SqlServerConnectionString(const QString& driver, const ConnectionSettings& settings) {
    const OdbcQuoting quoting = QuotingOfDriver(driver);
    QString out = QStringLiteral("Driver={") + driver + QStringLiteral("};");
    // FreeTDS gets host and port as separate attributes; the other drivers receive the server
    // setting as it was written, prefix, instance and port included.
    if (quoting == OdbcQuoting::FreeTds) {
        const SqlServerAddress address = SplitSqlServerAddress(settings.server);
        const QString host =
            address.instance.isEmpty() ? address.host : address.host + u'\\' + address.instance;
        out += Attribute(quoting, QStringLiteral("Server"), host);
        if (address.port != 0) {
            // Large enough for the five digits of 65535, the highest port ParsePort() lets
            // through.
            char digits[8];
            const auto end = std::to_chars(digits, digits + sizeof digits, address.port).ptr;
            out += QStringLiteral("Port=") + QString::fromLatin1(digits, end - digits) + u';';
        }
    } else {
        out += Attribute(quoting, QStringLiteral("Server"), settings.server);
    }
    // An empty user selects Windows authentication, and a password that was set is then left out.
    if (settings.user.isEmpty()) {
        out += QStringLiteral("Trusted_Connection=yes;");
    } else {
        out += Attribute(quoting, QStringLiteral("UID"), settings.user);
        out += Attribute(quoting, QStringLiteral("PWD"), settings.password);
    }
    if (quoting == OdbcQuoting::FreeTds) {
        // Turkish letters both ways: UTF-8 to the application, protocol 7.4 to the server.
        out += QStringLiteral("TDS_Version=7.4;ClientCharset=UTF-8;");
    } else if (driver.compare(kDriver18, Qt::CaseInsensitive) == 0) {
        // Driver 18 requires encryption by default and then refuses self-signed certificates,
        // which the servers this runs against mostly have. An installer who wants encryption
        // with certificate checks writes an "odbc:" setting with Encrypt=yes.
        out += QStringLiteral("Encrypt=no;");
    }
    return out;
}

QString UseStatement(const QString& company) {
    QString name = QStringLiteral("QZ_") + company;
    // A closing bracket inside a bracketed name is written twice, or the name would end there:
    // company A]B gives USE [QZ_A]]B].
    name.replace(u']', QLatin1StringView("]]"));
    return QStringLiteral("USE [") + name + u']';
}

}  // namespace qz::db
