/*
 * Reads ODBC's error records and the list of installed drivers. ReadDiagnostics() has to run
 * before another call on the same handle, which would discard the records. Its result feeds
 * DiagnosticText() and DiagnosticCodes(), which both select through TellingRecords(), so that text
 * and codes speak of the same records.
 */
#include "db/OdbcApi.h"

#include <QStringList>

#include <algorithm>

namespace qz::db::odbc {

std::vector<Diagnostic> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::vector<Diagnostic> out;
    // ODBC numbers records from 1; the loop ends at the first number that yields none.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> text(1024);
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
        // ODBC reports the full length even when it cuts the text, without the terminating null. A
        // message of 1500 characters is thus read again into a buffer of 1501.
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.resize(static_cast<std::size_t>(length) + 1);
            rc = SQLGetDiagRecW(type, handle, record, state, &native, text.data(),
                                static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!Succeeded(rc)) {
            break;
        }
        // Keeps the count within the buffer, whatever length the driver reports.
        const std::size_t used =
            std::min<std::size_t>(static_cast<std::size_t>(length), text.size() - 1);
        out.push_back(
            {FromWide(state, 5), static_cast<std::int32_t>(native), FromWide(text.data(), used)});
    }
    return out;
}

// Strips labels from the front one at a time: "[Microsoft][ODBC Driver 18 for SQL Server]Login
// failed" becomes "Login failed". Brackets later in the message stay.
QString WithoutComponentLabels(const QString& message) {
    qsizetype start = 0;
    while (start < message.size() && message[start] == u'[') {
        const qsizetype close = message.indexOf(u']', start);
        // A label is short and holds no line break; anything else is the message itself.
        if (close < 0 || close - start > 80 || message.mid(start, close - start).contains(u'\n')) {
            break;
        }
        start = close + 1;
    }
    return message.mid(start).trimmed();
}

namespace {

bool IsWarning(const Diagnostic& d) {
    return d.state.startsWith(QLatin1StringView("01"));
}

// The records an error is told by: its errors, or its warnings when it has nothing else.
std::vector<const Diagnostic*> TellingRecords(const std::vector<Diagnostic>& diagnostics) {
    // An empty list counts as having no error, and the result is then empty too.
    const bool anyError = !std::all_of(diagnostics.begin(), diagnostics.end(), IsWarning);
    // The pointers refer into `diagnostics`, so they hold only while that vector lives unchanged.
    std::vector<const Diagnostic*> records;
    for (const Diagnostic& d : diagnostics) {
        if (!(anyError && IsWarning(d))) {
            records.push_back(&d);
        }
    }
    return records;
}

}  // namespace

QString DiagnosticText(const std::vector<Diagnostic>& diagnostics) {
    QStringList lines;
    for (const Diagnostic* d : TellingRecords(diagnostics)) {
        const QString text = WithoutComponentLabels(d->message);
        // Messages that are equal once their labels are gone appear once. DiagnosticCodes() drops
        // no repeats, so it can hold more entries than there are lines here.
        if (!text.isEmpty() && !lines.contains(text)) {
            lines << text;
        }
    }
    return lines.join(u'\n');
}

std::vector<OdbcDiagnostic> DiagnosticCodes(const std::vector<Diagnostic>& diagnostics) {
    std::vector<OdbcDiagnostic> codes;
    for (const Diagnostic* d : TellingRecords(diagnostics)) {
        codes.push_back({d->state, d->native});
    }
    return codes;
}

QStringList InstalledDrivers() {
    QStringList drivers;
    SQLHANDLE raw = SQL_NULL_HANDLE;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &raw))) {
        // A failure here looks like a machine with no drivers, which OpenEngine() reports as a
        // missing driver.
        return drivers;
    }
    Handle env(SQL_HANDLE_ENV, raw);
    // ODBC requires the version to be set on an environment before SQLDriversW may use it.
    SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR name[512];
        SQLWCHAR attributes[2048];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN rc = SQLDriversW(env.get(), direction, name, 512, &nameLength, attributes,
                                         2048, &attributesLength);
        if (!Succeeded(rc)) {
            break;
        }
        // The reported length can exceed the buffer when a name is cut, so it is held to the 511
        // characters that fit before the terminating null.
        drivers << FromWide(name,
                            static_cast<std::size_t>(std::clamp<SQLSMALLINT>(nameLength, 0, 511)));
        // Without this step each call would return the first driver again and the loop would not
        // end.
        direction = SQL_FETCH_NEXT;
    }
    return drivers;
}

}  // namespace qz::db::odbc
