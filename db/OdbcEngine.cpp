/*
 * Runs SQL text over ODBC and hands result rows back as typed values. The constructor builds an
 * environment, then a connection on it, and logs in; run() binds the parameters and executes on a
 * fresh statement, which execute() drains and open() moves into a cursor. The cursor pulls one row
 * per fetch() and reports errors through the engine that made it, so it must not outlive that
 * engine.
 */
#include "db/OdbcEngine.h"

#include "base/Exception.h"
#include "db/ConnectionString.h"
#include "db/DatabaseError.h"

#include <algorithm>

namespace qz::db {
namespace {

using odbc::Handle;
using odbc::Succeeded;

// A failed allocation leaves no new handle to ask, so the diagnostics come from the parent: the
// connection for a statement, the environment for a connection. An environment has no parent and
// gets the fixed text.
Handle Allocate(SQLSMALLINT type, SQLHANDLE parent) {
    SQLHANDLE raw = SQL_NULL_HANDLE;
    if (!Succeeded(SQLAllocHandle(type, parent, &raw))) {
        if (parent != SQL_NULL_HANDLE) {
            const SQLSMALLINT parentType =
                type == SQL_HANDLE_STMT ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
            const std::vector<odbc::Diagnostic> diagnostics =
                odbc::ReadDiagnostics(parentType, parent);
            const QString text = odbc::DiagnosticText(diagnostics);
            if (!text.isEmpty()) {
                throw DatabaseError(kProviderError, text, odbc::DiagnosticCodes(diagnostics),
                                    false);
            }
        }
        throw DatabaseError(kProviderError,
                            QStringLiteral("The ODBC driver manager could not allocate a handle"));
    }
    return Handle(type, raw);
}

enum class ColumnClass { Integer, Floating, Text, Binary };

ColumnClass ClassOf(SQLSMALLINT type) {
    switch (type) {
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return ColumnClass::Integer;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return ColumnClass::Floating;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return ColumnClass::Binary;
        default:
            // Character data and everything else (dates, identifiers): the driver's text.
            return ColumnClass::Text;
    }
}

class OdbcCursor : public Cursor {
  public:
    OdbcCursor(const OdbcEngine& engine, Handle statement, SQLSMALLINT columns)
        : engine_(engine), statement_(std::move(statement)) {
        names_.reserve(static_cast<std::size_t>(columns));
        classes_.reserve(static_cast<std::size_t>(columns));
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
            SQLWCHAR name[512];
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = 0;
            if (!Succeeded(SQLDescribeColW(statement_.get(), i, name, 512, &nameLength, &type,
                                           &size, &digits, &nullable))) {
                engine_.fail(statement_);
            }
            // The driver reports the full name length even when it had to cut the name. The buffer
            // holds 511 characters and a terminator, so a 600-character name is taken as its first
            // 511 instead of reading past the array.
            const auto length =
                static_cast<std::size_t>(std::clamp<SQLSMALLINT>(nameLength, 0, 511));
            names_.push_back(odbc::FromWide(name, length).toStdString());
            classes_.push_back(ClassOf(type));
        }
    }

    const std::vector<std::string>& columnNames() const override { return names_; }

    bool fetch(Row& row) override {
        if (!statement_) {
            return false;
        }
        const SQLRETURN rc = SQLFetch(statement_.get());
        if (rc == SQL_NO_DATA) {
            // Freeing the statement also drops any result after this one.
            statement_.reset();
            return false;
        }
        if (!Succeeded(rc)) {
            engine_.fail(statement_);
        }
        row.resize(names_.size());
        // Columns are read left to right, each once: many drivers let SQLGetData move only forward
        // through a row.
        for (std::size_t i = 0; i < names_.size(); ++i) {
            read(static_cast<SQLUSMALLINT>(i + 1), classes_[i], row[i]);
        }
        return true;
    }

  private:
    // Fills one value in place. The row is reused between fetches, so the old bytes go first;
    // integer and floating may hold leftovers, and kind tells which member counts.
    void read(SQLUSMALLINT column, ColumnClass kind, Value& value) {
        value.bytes.clear();
        SQLLEN indicator = 0;
        SQLRETURN rc;
        switch (kind) {
            case ColumnClass::Integer: {
                SQLBIGINT number = 0;
                rc = SQLGetData(statement_.get(), column, SQL_C_SBIGINT, &number, sizeof number,
                                &indicator);
                check(rc);
                value.kind = Value::Kind::Integer;
                value.integer = number;
                break;
            }
            case ColumnClass::Floating: {
                double number = 0;
                rc = SQLGetData(statement_.get(), column, SQL_C_DOUBLE, &number, sizeof number,
                                &indicator);
                check(rc);
                value.kind = Value::Kind::Floating;
                value.floating = number;
                break;
            }
            case ColumnClass::Text:
                indicator = readText(column, value.bytes);
                value.kind = Value::Kind::Text;
                break;
            case ColumnClass::Binary:
                indicator = readBinary(column, value.bytes);
                value.kind = Value::Kind::Binary;
                break;
        }
        // NULL shows only in the indicator, after the kind was set from the column type, so it
        // overrides that kind here. Without this a NULL integer would pass as 0.
        if (indicator == SQL_NULL_DATA) {
            value.kind = Value::Kind::Null;
            value.bytes.clear();
        }
    }

    // Long values come in parts: each call hands over what fits and says how much is left.
    SQLLEN readText(SQLUSMALLINT column, std::string& out) {
        std::u16string text;
        SQLWCHAR chunk[8192];
        constexpr SQLLEN kChunkBytes = sizeof chunk;
        constexpr SQLLEN kUnit = sizeof(SQLWCHAR);
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc =
                SQLGetData(statement_.get(), column, SQL_C_WCHAR, chunk, kChunkBytes, &indicator);
            if (rc == SQL_NO_DATA) {
                break;
            }
            check(rc);
            if (indicator == SQL_NULL_DATA) {
                return SQL_NULL_DATA;
            }
            // One unit of the buffer goes to the driver's terminator, leaving 8191 characters per
            // call. A text of 10000 two-byte characters first reports 20000 bytes, above 16382, so
            // 8191 characters are kept; the second call reports the remaining 3618 bytes and ends
            // the loop. With SQL_NO_TOTAL the rest is unknown and the chunk counts as full.
            const bool whole = indicator != SQL_NO_TOTAL && indicator <= kChunkBytes - kUnit;
            const SQLLEN bytes = whole ? indicator : kChunkBytes - kUnit;
            text.append(reinterpret_cast<const char16_t*>(chunk),
                        static_cast<std::size_t>(bytes / kUnit));
            if (whole) {
                break;
            }
        }
        // Converted only once complete: a surrogate pair may be split between two chunks, and
        // neither half converts to UTF-8 alone.
        out = QString::fromStdU16String(text).toStdString();
        return 0;
    }

    SQLLEN readBinary(SQLUSMALLINT column, std::string& out) {
        char chunk[65536];
        constexpr SQLLEN kChunkBytes = sizeof chunk;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc =
                SQLGetData(statement_.get(), column, SQL_C_BINARY, chunk, kChunkBytes, &indicator);
            if (rc == SQL_NO_DATA) {
                break;
            }
            check(rc);
            if (indicator == SQL_NULL_DATA) {
                return SQL_NULL_DATA;
            }
            // Bytes carry no terminator, so the whole buffer counts. For 100000 bytes the first
            // call reports 100000 and yields 65536, the second reports 34464 and finishes.
            const bool whole = indicator != SQL_NO_TOTAL && indicator <= kChunkBytes;
            if (whole && out.empty() && indicator == 0) {
                break;
            }
            out.append(chunk, static_cast<std::size_t>(whole ? indicator : kChunkBytes));
            if (whole) {
                break;
            }
        }
        return 0;
    }

    void check(SQLRETURN rc) const {
        if (!Succeeded(rc)) {
            engine_.fail(statement_);
        }
    }

    const OdbcEngine& engine_;
    Handle statement_;
    std::vector<std::string> names_;
    std::vector<ColumnClass> classes_;
};

// Takes `secret` out of a message before it is shown anywhere.
QString Redacted(QString message, const QString& secret) {
    // Replacing an empty string would put the stars between all characters of the message.
    if (!secret.isEmpty()) {
        message.replace(secret, QStringLiteral("********"));
    }
    return message;
}

}  // namespace

OdbcEngine::OdbcEngine(const QString& connectionString, Selection selection,
                       const QString& password, const Timeouts& timeouts)
    : commandTimeout_(std::max(0, timeouts.command)) {
    env_ = Allocate(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    // The version must be declared before a connection can be allocated on the environment.
    SQLSetEnvAttr(env_.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    dbc_ = Allocate(SQL_HANDLE_DBC, env_.get());
    // Set before the login; 0 waits without limit. A driver that cannot limit its login says so
    // in a warning and connects all the same.
    SQLSetConnectAttrW(
        dbc_.get(), SQL_ATTR_LOGIN_TIMEOUT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(std::max(0, timeouts.connection))), 0);
    std::u16string text = odbc::Wide(connectionString);
    SQLSMALLINT completedLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc_.get(), nullptr, odbc::WidePointer(text),
                                           static_cast<SQLSMALLINT>(text.size()), nullptr, 0,
                                           &completedLength, SQL_DRIVER_NOPROMPT);
    // The copy given to the driver is overwritten before the result is looked at, so the throwing
    // path passes here too.
    std::fill(text.begin(), text.end(), u'\0');
    if (!Succeeded(rc)) {
        // Built here instead of through fail(), so that the password can be replaced in the
        // driver's text before it is thrown.
        const std::vector<odbc::Diagnostic> diagnostics =
            odbc::ReadDiagnostics(SQL_HANDLE_DBC, dbc_.get());
        QString message = odbc::DiagnosticText(diagnostics);
        if (message.isEmpty()) {
            message = QStringLiteral("The ODBC driver refused the connection without a message");
        }
        throw DatabaseError(kProviderError, Redacted(message, password),
                            odbc::DiagnosticCodes(diagnostics), false);
    }
    connected_ = true;
    if (selection == Selection::WhenSqlServer) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT length = 0;
        // SQLGetInfoW counts bytes, unlike SQLDescribeColW: the 20 characters of the expected name
        // come back as 40 with two-byte units, divided to 20 again. A failed query leaves selects_
        // false, and no USE is sent.
        selects_ =
            Succeeded(SQLGetInfoW(dbc_.get(), SQL_DBMS_NAME, name, sizeof name, &length)) &&
            odbc::FromWide(name, std::min<std::size_t>(
                                     static_cast<std::size_t>(std::max<SQLSMALLINT>(length, 0)) /
                                         sizeof(SQLWCHAR),
                                     255))
                    .compare(QLatin1StringView("Microsoft SQL Server"), Qt::CaseInsensitive) == 0;
    }
}

OdbcEngine::~OdbcEngine() {
    // The link must be closed before its handle is freed. The members follow in reverse order of
    // declaration, so the connection goes before the environment it belongs to.
    if (connected_) {
        SQLDisconnect(dbc_.get());
    }
}

void OdbcEngine::selectCompanyDatabase(const QString& company) {
    if (!selects_) {
        return;
    }
    execute(UseStatement(company).toStdString(), {});
}

// A driver that cannot answer counts as alive, so only a definite yes marks the link as lost.
bool OdbcEngine::connectionDead() const {
    SQLUINTEGER dead = SQL_CD_FALSE;
    return Succeeded(SQLGetConnectAttrW(dbc_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
           dead == SQL_CD_TRUE;
}

void OdbcEngine::fail(const Handle& handle) const {
    // Records are read before connectionDead() runs, since a further ODBC call on a handle
    // discards what it held.
    const std::vector<odbc::Diagnostic> diagnostics =
        odbc::ReadDiagnostics(handle.type(), handle.get());
    QString message = odbc::DiagnosticText(diagnostics);
    if (message.isEmpty()) {
        message = QStringLiteral("The ODBC driver reported a failure without a message");
    }
    throw DatabaseError(kProviderError, message, odbc::DiagnosticCodes(diagnostics),
                        connectionDead());
}

// Returns a new statement standing at its first result, which may be a mere row count. The bound
// arrays die with this function, so the handle must not be executed again without binding anew.
Handle OdbcEngine::run(const std::string& sql, const Parameters& parameters) {
    Handle statement = Allocate(SQL_HANDLE_STMT, dbc_.get());
    if (commandTimeout_ > 0) {
        // Drivers without a query time-out run the statement without one.
        SQLSetStmtAttrW(statement.get(), SQL_ATTR_QUERY_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(commandTimeout_)), 0);
    }
    // The bound buffers are read during execution only.
    std::vector<std::u16string> buffers(parameters.size());
    // Both vectors get their final size before binding, as the driver keeps the addresses of their
    // elements until execution; growing them later would leave those dangling.
    std::vector<SQLLEN> lengths(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // NULL and the empty text claim a column size of 1, as drivers may refuse 0. "abc" gives a
        // size of 3 and a length of 6 bytes; an empty text has length 0, which keeps it apart from
        // SQL_NULL_DATA.
        SQLULEN columnSize = 1;
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        if (parameters[i].has_value()) {
            buffers[i] = QString::fromStdString(*parameters[i]).toStdU16String();
            lengths[i] = static_cast<SQLLEN>(buffers[i].size() * sizeof(SQLWCHAR));
            columnSize = std::max<SQLULEN>(1, buffers[i].size());
            // Past 4000 characters SQL Server wants the long type.
            if (buffers[i].size() > 4000) {
                sqlType = SQL_WLONGVARCHAR;
            }
        } else {
            lengths[i] = SQL_NULL_DATA;
        }
        const SQLRETURN rc =
            SQLBindParameter(statement.get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                             SQL_C_WCHAR, sqlType, columnSize, 0, odbc::WidePointer(buffers[i]),
                             lengths[i] > 0 ? lengths[i] : 0, &lengths[i]);
        if (!Succeeded(rc)) {
            fail(statement);
        }
    }
    std::u16string text = QString::fromStdString(sql).toStdU16String();
    const SQLRETURN rc = SQLExecDirectW(statement.get(), odbc::WidePointer(text),
                                        static_cast<SQLINTEGER>(text.size()));
    // ODBC 3 drivers return SQL_NO_DATA when an UPDATE or DELETE touched no rows; that is a
    // success here.
    if (!Succeeded(rc) && rc != SQL_NO_DATA) {
        fail(statement);
    }
    return statement;
}

std::unique_ptr<Cursor> OdbcEngine::open(const std::string& sql, const Parameters& parameters) {
    Handle statement = run(sql, parameters);
    // A result without columns is only a row count. In "UPDATE ...; SELECT ..." the first pass can
    // see 0 columns and step on, the second then hands the SELECT to the cursor. Null means that
    // no result had columns.
    for (;;) {
        SQLSMALLINT columns = 0;
        if (!Succeeded(SQLNumResultCols(statement.get(), &columns))) {
            fail(statement);
        }
        if (columns > 0) {
            return std::make_unique<OdbcCursor>(*this, std::move(statement), columns);
        }
        const SQLRETURN rc = SQLMoreResults(statement.get());
        if (rc == SQL_NO_DATA) {
            return nullptr;
        }
        if (!Succeeded(rc)) {
            fail(statement);
        }
    }
}

void OdbcEngine::execute(const std::string& sql, const Parameters& parameters) {
    Handle statement = run(sql, parameters);
    // Errors of later statements in a batch may surface only when their result is reached, so the
    // results are stepped through to the end before the call counts as successful.
    for (;;) {
        const SQLRETURN rc = SQLMoreResults(statement.get());
        if (rc == SQL_NO_DATA) {
            return;
        }
        if (!Succeeded(rc)) {
            fail(statement);
        }
    }
}

}  // namespace qz::db
