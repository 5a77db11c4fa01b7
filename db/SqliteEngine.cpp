/*
 * Serves the engine interface from SQLite files, one per company in a folder. Until
 * selectCompanyDatabase() succeeds, db_ is an in-memory database that starts out empty; afterwards
 * it is the company's file, opened read-only. open() and execute() both take their statements one
 * by one from StatementWalker, which splits the text and binds the parameters. A cursor owns its
 * statement but keeps only a plain pointer to the connection.
 */
#include "db/SqliteEngine.h"

#include "base/Exception.h"
#include "db/DatabaseError.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

namespace qz::db {
namespace {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

[[noreturn]] void Fail(sqlite3* db) {
    throw DatabaseError(kProviderError, QString::fromUtf8(sqlite3_errmsg(db)),
                        sqlite3_extended_errcode(db));
}

SqliteEngine::Handle OpenFile(const QByteArray& path, int flags) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.constData(), &raw, flags, nullptr);
    // Takes ownership before the result is checked: SQLite usually returns a handle even when
    // opening fails, and it must be closed too. Fail() reads its message while that handle still
    // lives.
    SqliteEngine::Handle db(raw);
    if (rc != SQLITE_OK) {
        if (raw == nullptr) {
            throw DatabaseError(kProviderError, QString::fromUtf8(sqlite3_errstr(rc)), rc);
        }
        Fail(raw);
    }
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

// Walks a text of one or more statements, one prepared statement at a time, handing each the
// parameters of its own markers.
class StatementWalker {
  public:
    // rest_ and end_ point into sql_, which is declared before them and so is initialized first.
    // Copying or moving a walker would leave them behind. The parameters are held by reference and
    // must outlive it.
    StatementWalker(sqlite3* db, std::string sql, const Parameters& parameters)
        : db_(db),
          sql_(std::move(sql)),
          rest_(sql_.c_str()),
          end_(sql_.c_str() + sql_.size()),
          parameters_(parameters) {}

    // The next statement, parameters bound; null after the last.
    StatementHandle next() {
        while (rest_ < end_) {
            sqlite3_stmt* raw = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(db_, rest_, static_cast<int>(end_ - rest_), &raw, &tail) !=
                SQLITE_OK) {
                Fail(db_);
            }
            // Advances before looking at the result, or a trailing comment, which gives no
            // statement, would be prepared forever.
            rest_ = tail;
            StatementHandle statement(raw);
            if (!statement) {
                continue;  // only blanks or a comment
            }
            bind(statement.get());
            return statement;
        }
        return nullptr;
    }

  private:
    void bind(sqlite3_stmt* statement) {
        // used_ runs on across the whole text, as each statement numbers its own markers from 1.
        // In "UPDATE t SET a=?; SELECT ?" the first takes parameter 0 and the second parameter 1.
        // Markers beyond the list become NULL.
        const int count = sqlite3_bind_parameter_count(statement);
        for (int i = 1; i <= count; ++i) {
            const std::optional<std::string>* value =
                used_ < parameters_.size() ? &parameters_[used_] : nullptr;
            ++used_;
            // SQLITE_TRANSIENT makes SQLite copy the text at once, so the statement can outlive
            // the parameters, as it does in a cursor.
            const int rc =
                (value == nullptr || !value->has_value())
                    ? sqlite3_bind_null(statement, i)
                    : sqlite3_bind_text64(statement, i, (*value)->data(), (*value)->size(),
                                          SQLITE_TRANSIENT, SQLITE_UTF8);
            if (rc != SQLITE_OK) {
                Fail(db_);
            }
        }
    }

    sqlite3* db_;
    std::string sql_;
    const char* rest_;
    const char* end_;
    const Parameters& parameters_;
    std::size_t used_ = 0;
};

void RunToEnd(sqlite3* db, sqlite3_stmt* statement) {
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        Fail(db);
    }
}

class SqliteCursor : public Cursor {
  public:
    SqliteCursor(sqlite3* db, StatementHandle statement)
        : db_(db), statement_(std::move(statement)) {
        const int count = sqlite3_column_count(statement_.get());
        names_.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(statement_.get(), i);
            names_.emplace_back(name != nullptr ? name : "");
        }
    }

    const std::vector<std::string>& columnNames() const override { return names_; }

    bool fetch(Row& row) override {
        if (!statement_) {
            return false;
        }
        const int rc = sqlite3_step(statement_.get());
        if (rc == SQLITE_DONE) {
            // Finalizing at the end releases the statement's hold on the database. Later calls
            // return false at the check above instead of stepping again, which could restart the
            // statement.
            statement_.reset();
            return false;
        }
        if (rc != SQLITE_ROW) {
            Fail(db_);
        }
        sqlite3_stmt* s = statement_.get();
        row.resize(names_.size());
        for (int i = 0; i < static_cast<int>(names_.size()); ++i) {
            Value& v = row[static_cast<std::size_t>(i)];
            v.bytes.clear();
            // The type is asked per value, not per column, since SQLite lets the rows of one
            // column differ.
            switch (sqlite3_column_type(s, i)) {
                case SQLITE_INTEGER:
                    v.kind = Value::Kind::Integer;
                    v.integer = sqlite3_column_int64(s, i);
                    break;
                case SQLITE_FLOAT:
                    v.kind = Value::Kind::Floating;
                    v.floating = sqlite3_column_double(s, i);
                    break;
                case SQLITE_TEXT: {
                    v.kind = Value::Kind::Text;
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                    v.bytes.assign(text, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
                    break;
                }
                case SQLITE_BLOB: {
                    v.kind = Value::Kind::Binary;
                    const auto* blob = static_cast<const char*>(sqlite3_column_blob(s, i));
                    // SQLite gives a null pointer for a zero-length blob; the value stays an empty
                    // Binary and is not taken for NULL.
                    if (blob != nullptr) {
                        v.bytes.assign(blob, static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
                    }
                    break;
                }
                default:
                    v.kind = Value::Kind::Null;
                    break;
            }
        }
        return true;
    }

  private:
    sqlite3* db_;
    StatementHandle statement_;
    std::vector<std::string> names_;
};

// The file of the folder whose name equals `name` without regard to case, as SQL Server matches
// database names (Unicode case folding: "ş" is "Ş", the Turkish dotted and dotless i are letters
// of their own). No such file: `name` itself, which then fails to open. Fails when several files
// match.
QString FindCompanyFile(const QString& folder, const QString& name) {
    QStringList matches;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0) {
            matches.append(entry);
        }
    }
    // A case-sensitive file system can hold both QZ_a.sqlite and QZ_A.sqlite. Even an exact match
    // does not win then, as the comparison above cannot tell which one is meant.
    if (matches.size() > 1) {
        throw DatabaseError(
            kProviderError,
            FormatMessage(QStringLiteral("Cannot open database \"%s\": more than one file in "
                                         "\"%s\" has that name without regard to case: %s"),
                          {name.chopped(7), folder, matches.join(QStringLiteral(", "))}));
    }
    return matches.isEmpty() ? name : matches.front();
}

}  // namespace

void SqliteEngine::Closer::operator()(sqlite3* db) const {
    // With sqlite3_close_v2 a connection whose statements are still alive closes only when the
    // last is finalized, so a cursor can survive a change of database.
    sqlite3_close_v2(db);
}

QString SqliteCompanyFileName(const QString& company) {
    if (company.isEmpty()) {
        throw DatabaseError(kDatabaseError, QStringLiteral("The company code (Firma) is empty"));
    }
    // The code becomes part of a path, so separators, a colon, control characters and ".." are
    // refused, as they could lead away from a plain file in the folder. "01" gives QZ_01.sqlite.
    bool plain = company != QLatin1StringView(".") && !company.contains(QLatin1StringView(".."));
    for (const QChar c : company) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20) {
            plain = false;
        }
    }
    if (!plain) {
        throw DatabaseError(
            kDatabaseError,
            FormatMessage(QStringLiteral("The company code \"%s\" is not a plain file name"),
                          {company}));
    }
    return QStringLiteral("QZ_") + company + QStringLiteral(".sqlite");
}

SqliteEngine::SqliteEngine(QString folder) : folder_(std::move(folder)) {
    const QFileInfo info(folder_);
    if (!folder_.isEmpty() && info.exists() && !info.isDir()) {
        throw DatabaseError(
            kProviderError,
            FormatMessage(QStringLiteral("\"%s\" is a file, not a folder: Sunucu=sqlite:FOLDER "
                                         "names the folder that holds QZ_<Firma>.sqlite"),
                          {folder_}));
    }
    if (folder_.isEmpty() || !info.isDir()) {
        throw DatabaseError(
            kProviderError,
            FormatMessage(QStringLiteral("The database folder \"%s\" does not exist"), {folder_}));
    }
    // Gives db_ a usable connection from the start, so open() and execute() do not depend on a
    // company being selected.
    db_ = OpenFile(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY);
}

SqliteEngine::~SqliteEngine() = default;

void SqliteEngine::selectCompanyDatabase(const QString& company) {
    const QString name = SqliteCompanyFileName(company);
    const QString path = QDir(folder_).filePath(FindCompanyFile(folder_, name));
    try {
        // Read-only, never created: a missing file is a database that does not exist.
        Handle db = OpenFile(path.toUtf8(), SQLITE_OPEN_READONLY);
        // The file is only read at first use; a file that is no database fails here, not later.
        const Parameters none;
        StatementWalker walker(db.get(), "SELECT count(*) FROM sqlite_schema", none);
        // The temporary that next() returns lives until the end of this full expression, so the
        // statement is valid while RunToEnd() steps it and gone before the connection is moved.
        RunToEnd(db.get(), walker.next().get());
        // Swapped in only after the probe succeeded; on failure the connection used so far stays
        // in place.
        db_ = std::move(db);
    } catch (const DatabaseError& e) {
        throw DatabaseError(kProviderError,
                            FormatMessage(QStringLiteral("Cannot open database \"%s\" (%s): %s"),
                                          {name.chopped(7), path, e.message()}),
                            e.sqliteCode());
    }
}

std::unique_ptr<Cursor> SqliteEngine::open(const std::string& sql, const Parameters& parameters) {
    StatementWalker walker(db_.get(), sql, parameters);
    // Statements without columns are run to their end on the way. The first one with columns
    // becomes the cursor, and what follows it in the text is not run.
    while (StatementHandle statement = walker.next()) {
        if (sqlite3_column_count(statement.get()) > 0) {
            return std::make_unique<SqliteCursor>(db_.get(), std::move(statement));
        }
        RunToEnd(db_.get(), statement.get());
    }
    return nullptr;
}

void SqliteEngine::execute(const std::string& sql, const Parameters& parameters) {
    StatementWalker walker(db_.get(), sql, parameters);
    // Each statement finishes before the next is prepared, so a later one can use a table that an
    // earlier one created.
    while (StatementHandle statement = walker.next()) {
        RunToEnd(db_.get(), statement.get());
    }
}

}  // namespace qz::db
