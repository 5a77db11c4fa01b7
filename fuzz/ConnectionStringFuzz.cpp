// The connection strings the service builds, read back the way each driver reads them (readers of
// their own here, written from the drivers' rules): exactly the attributes given, each with its
// value as typed, or a refusal when the driver cannot carry a value.

#include "FuzzCheck.h"
#include "base/Exception.h"
#include "db/ConnectionString.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Attributes = std::vector<std::pair<QString, QString>>;

enum class Reader { Microsoft, FreeTds, PostgreSql };

// Drivers are C libraries: a connection string ends at its first NUL for them.
QString AsDriversSeeIt(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.first(nul);
}

// A braced value from text[at] (the "{"): the value and where the text goes on, or nothing when
// the braces do not close as the driver wants.
using BracedReader = std::optional<std::pair<QString, qsizetype>> (*)(const QString&, qsizetype);

// "KEY=value;" pairs (empty ones skipped), blanks around the key dropped; an unbraced value runs
// to the next ";", a braced one as `braced` reads it.
std::optional<Attributes> ReadPairs(const QString& text, BracedReader braced) {
    Attributes out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] == u';') {
            ++i;
            continue;
        }
        const qsizetype equals = text.indexOf(u'=', i);
        if (equals < 0) {
            return std::nullopt;
        }
        const QString key = text.sliced(i, equals - i).trimmed();
        const qsizetype j = equals + 1;
        if (j < n && text[j] == u'{') {
            const auto value = braced(text, j);
            if (!value) {
                return std::nullopt;
            }
            out.emplace_back(key, value->first);
            i = value->second;
        } else {
            const qsizetype semicolon = text.indexOf(u';', j);
            const qsizetype end = semicolon < 0 ? n : semicolon;
            out.emplace_back(key, text.sliced(j, end - j));
            i = end;
        }
    }
    return out;
}

// Microsoft's rules: a value in braces runs to the first "}" that is not doubled, "}}" reading as
// "}", and only blanks may follow it.
std::optional<std::pair<QString, qsizetype>> MicrosoftBraced(const QString& text, qsizetype at) {
    QString value;
    qsizetype j = at + 1;
    const qsizetype n = text.size();
    for (;;) {
        if (j >= n) {
            return std::nullopt;
        }
        if (text[j] == u'}') {
            if (j + 1 < n && text[j + 1] == u'}') {
                value += u'}';
                j += 2;
                continue;
            }
            ++j;
            break;
        }
        value += text[j++];
    }
    while (j < n && text[j] == u' ') {
        ++j;
    }
    if (j < n && text[j] != u';') {
        return std::nullopt;
    }
    return std::pair(value, j);
}

// FreeTDS: a value in braces runs to the first "};" (or a "}" that ends the text), kept as it is.
std::optional<std::pair<QString, qsizetype>> FreeTdsBraced(const QString& text, qsizetype at) {
    qsizetype close = text.indexOf(QStringLiteral("};"), at + 1);
    if (close < 0) {
        if (!text.endsWith(u'}') || text.size() - 1 <= at) {
            return std::nullopt;
        }
        close = text.size() - 1;
    }
    return std::pair(text.sliced(at + 1, close - at - 1), close + 1);
}

// psqlODBC: pairs between ";" (empty ones skipped), the key as it stands; a value that begins
// with "{" runs to a "}" that ends the text or stands before ";" ("}}" passed over) and keeps its
// braces; the password alone loses them ("}}" reading as "}"), or, unbraced, is read as a form
// value ("+" a blank, "%XX" a byte).
QString FormDecoded(const QString& value) {
    QByteArray bytes;
    const QByteArray utf8 = value.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '+') {
            bytes += ' ';
        } else if (utf8[i] == '%') {
            // Two characters taken as hexadecimal digits, whatever they are.
            int byte = 0;
            for (qsizetype k = 1; k <= 2; ++k) {
                const char c = i + k < utf8.size() ? utf8[i + k] : '\0';
                const int digit = c >= 'a' && c <= 'f'   ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : c - '0';
                byte += digit << (4 * (2 - k));
            }
            bytes += static_cast<char>(byte);
            i += 2;
        } else {
            bytes += utf8[i];
        }
    }
    return QString::fromUtf8(bytes);
}

std::optional<Attributes> ReadPostgreSql(const QString& text) {
    Attributes out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (text[i] == u';') {
            ++i;
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i);
        const qsizetype equals = text.indexOf(u'=', i);
        if (equals < 0 || (semicolon >= 0 && semicolon < equals)) {
            i = semicolon < 0 ? n : semicolon + 1;
            continue;
        }
        const QString key = text.sliced(i, equals - i);
        qsizetype j = equals + 1;
        qsizetype end;
        if (j < n && text[j] == u'{') {
            qsizetype k = j + 1;
            for (;;) {
                const qsizetype close = text.indexOf(u'}', k);
                if (close < 0) {
                    return std::nullopt;
                }
                if (close + 1 < n && text[close + 1] == u'}') {
                    k = close + 2;
                    continue;
                }
                if (close + 1 < n && text[close + 1] != u';') {
                    return std::nullopt;
                }
                end = close + 1;
                break;
            }
        } else {
            end = semicolon < 0 ? n : semicolon;
        }
        QString value = text.sliced(j, end - j);
        if (key.compare(u"PWD", Qt::CaseInsensitive) == 0 ||
            key.compare(u"Password", Qt::CaseInsensitive) == 0) {
            if (value.size() >= 2 && value.startsWith(u'{') && value.endsWith(u'}')) {
                value = value.sliced(1, value.size() - 2);
                value.replace(QStringLiteral("}}"), QStringLiteral("}"));
            } else {
                value = FormDecoded(value);
            }
        }
        out.emplace_back(key, value);
        i = end;
    }
    return out;
}

std::optional<Attributes> Read(Reader reader, const QString& text) {
    const QString seen = AsDriversSeeIt(text);
    switch (reader) {
        case Reader::Microsoft:
            return ReadPairs(seen, MicrosoftBraced);
        case Reader::FreeTds:
            return ReadPairs(seen, FreeTdsBraced);
        case Reader::PostgreSql:
            return ReadPostgreSql(seen);
    }
    return std::nullopt;
}

// A value with the characters that matter to the readers more often than others.
QString MakeValue(FuzzedDataProvider& input) {
    static const char16_t kSpecial[] = u";{}= +%\0\t";
    QString value;
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t i = 0; i < length; ++i) {
        if (input.ConsumeBool()) {
            value += QChar(kSpecial[input.ConsumeIntegralInRange<std::size_t>(0, 8)]);
        } else {
            value += QChar(input.ConsumeIntegralInRange<char16_t>(0x21, 0x17F));
        }
    }
    return value;
}

std::string Show(const std::optional<Attributes>& attributes) {
    if (!attributes) {
        return "(unreadable)";
    }
    std::string text;
    for (const auto& [key, value] : *attributes) {
        text += "[" + key.toStdString() + "]=[" + value.toStdString() + "] ";
    }
    return text;
}

void CheckReadBack(Reader reader, const QString& built, const Attributes& expected) {
    const std::optional<Attributes> read = Read(reader, built);
    qz::fuzz::Check(
        read && *read == expected, "the driver reads exactly the attributes given",
        built.toStdString() + "\nread:     " + Show(read) + "\nexpected: " + Show(expected));
}

// Whether the driver can be handed the value at all: no driver reads past a NUL, FreeTDS ends a
// braced value at the first "};", psqlODBC reads a UID as it stands.
bool Carriable(Reader reader, bool isUser, const QString& value) {
    if (value.contains(QChar(u'\0'))) {
        return false;
    }
    if (reader == Reader::FreeTds) {
        return !value.contains(QStringLiteral("};"));
    }
    if (reader == Reader::PostgreSql && isUser) {
        return !value.contains(u';') && !value.startsWith(u'{');
    }
    return true;
}

void CheckOdbcSetting(FuzzedDataProvider& input, const QString& user, const QString& password) {
    static const struct {
        const char* given;
        Reader reader;
    } kGiven[] = {
        {"Driver={PostgreSQL Unicode};Servername=h;Database=QZ_ADMIN", Reader::PostgreSql},
        {"Driver={FreeTDS};Server=h;Port=1433", Reader::FreeTds},
        {"Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=h;", Reader::FreeTds},
        {"Driver={ODBC Driver 18 for SQL Server};Server=h", Reader::Microsoft},
        {"DSN=erp", Reader::Microsoft},
    };
    const auto& choice = kGiven[input.ConsumeIntegralInRange<std::size_t>(0, 4)];
    const QString given = QString::fromLatin1(choice.given);
    const bool carriable =
        Carriable(choice.reader, true, user) && Carriable(choice.reader, false, password);
    QString built;
    try {
        built = qz::db::OdbcConnectionString(given, user, password);
    } catch (const qz::Exception& e) {
        qz::fuzz::Check(!carriable, "only a value the driver cannot carry is refused",
                        e.message().toStdString());
        return;
    }
    Attributes expected = *Read(choice.reader, given);
    if (!user.isEmpty()) {
        expected.emplace_back(QStringLiteral("UID"), user);
    }
    if (!password.isEmpty()) {
        expected.emplace_back(QStringLiteral("PWD"), password);
    }
    CheckReadBack(choice.reader, built, expected);
}

void CheckSqlServer(FuzzedDataProvider& input, const QString& user, const QString& password) {
    static const char* const kDrivers[] = {
        "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server", "SQL Server", "FreeTDS"};
    const QString driver =
        QString::fromLatin1(kDrivers[input.ConsumeIntegralInRange<std::size_t>(0, 3)]);
    const bool freeTds = driver == u"FreeTDS";
    const qz::db::ConnectionSettings settings{MakeValue(input), user, password, {}};
    const Reader reader = freeTds ? Reader::FreeTds : Reader::Microsoft;
    qz::db::SqlServerAddress address;
    bool carriable =
        Carriable(reader, false, settings.server) &&
        (user.isEmpty() || (Carriable(reader, true, user) && Carriable(reader, false, password)));
    try {
        address = qz::db::SplitSqlServerAddress(settings.server);
    } catch (const qz::Exception&) {
        // A port that is no number: only FreeTDS is given the port apart.
        carriable = carriable && !freeTds;
    }
    QString built;
    try {
        built = qz::db::SqlServerConnectionString(driver, settings);
    } catch (const qz::Exception& e) {
        qz::fuzz::Check(!carriable, "only a value the driver cannot carry is refused",
                        e.message().toStdString());
        return;
    }
    Attributes expected = {{QStringLiteral("Driver"), driver}};
    if (freeTds) {
        expected.emplace_back(
            QStringLiteral("Server"),
            address.instance.isEmpty() ? address.host : address.host + u'\\' + address.instance);
        if (address.port != 0) {
            expected.emplace_back(QStringLiteral("Port"), QString::number(address.port));
        }
    } else {
        expected.emplace_back(QStringLiteral("Server"), settings.server);
    }
    if (user.isEmpty()) {
        expected.emplace_back(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
    } else {
        expected.emplace_back(QStringLiteral("UID"), user);
        expected.emplace_back(QStringLiteral("PWD"), password);
    }
    if (freeTds) {
        expected.emplace_back(QStringLiteral("TDS_Version"), QStringLiteral("7.4"));
        expected.emplace_back(QStringLiteral("ClientCharset"), QStringLiteral("UTF-8"));
    } else if (driver == u"ODBC Driver 18 for SQL Server") {
        expected.emplace_back(QStringLiteral("Encrypt"), QStringLiteral("no"));
    }
    CheckReadBack(reader, built, expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool odbcSetting = input.ConsumeBool();
    const QString user = MakeValue(input);
    const QString password = MakeValue(input);
    if (odbcSetting) {
        CheckOdbcSetting(input, user, password);
    } else {
        CheckSqlServer(input, user, password);
    }
    return 0;
}
