/*
 * Drives one statement through its life: text, bound values, execution and a walk over the rows.
 * The parsed text, the values, the cursor and the current row sit in one Statement, which the
 * methods share; values line up by index with parsed.names and thus with the markers in the SQL.
 * setSql() comes first, then bindText(), then open() or execSql(). Engine calls and fetches go
 * through the connection's guarded().
 */
#include "db/Query.h"

#include "base/Exception.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/Engine.h"
#include "db/FieldNames.h"
#include "db/Statement.h"

namespace qz::db {

Query::Query(Connection& connection, QString name)
    : connection_(connection), name_(std::move(name)), statement_(std::make_unique<Statement>()) {
    connection_.attach(this);
}

Query::~Query() {
    // The result is dropped while the query is still attached to its connection.
    close();
    connection_.detach(this);
}

void Query::fail(const QString& message) const {
    throw DatabaseError(kDatabaseError, FormatMessage(QStringLiteral("%s: %s"), {name_, message}));
}

void Query::setSql(std::string text) {
    close();
    statement_->parsed = ParsePlaceholders(text);
    // Replaces all old bindings, so none carries over to the new text.
    statement_->values.assign(statement_->parsed.names.size(), std::nullopt);
}

void Query::bindText(std::string_view name, std::string value) {
    bool found = false;
    const auto& names = statement_->parsed.names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (SameName(names[i], name)) {
            // No early exit: for "a=:x OR b=:X" both values must be set.
            statement_->values[i] = value;
            found = true;
        }
    }
    if (!found) {
        fail(FormatMessage(QStringLiteral("Parameter '%s' not found"),
                           {QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))}));
    }
}

void Query::open() {
    close();
    Statement& s = *statement_;
    std::unique_ptr<Cursor> cursor =
        connection_.guarded([&] { return connection_.engine().open(s.parsed.sql, s.values); });
    if (!cursor) {
        fail(QStringLiteral("CommandText does not return a result set"));
    }
    s.fieldNames = UniqueFieldNames(cursor->columnNames());
    s.cursor = std::move(cursor);
    s.active = true;
    // Loads the first row, so an empty result is at eof() right after open().
    next();
}

bool Query::eof() const {
    return !statement_->hasRow;
}

void Query::next() {
    Statement& s = *statement_;
    if (!s.cursor) {
        s.hasRow = false;
        return;
    }
    try {
        s.hasRow = connection_.guarded([&] { return s.cursor->fetch(s.row); });
    } catch (...) {
        // A row set that failed half-way is of no further use; drop it with what it holds.
        s.closeResult();
        throw;
    }
    if (!s.hasRow) {
        // Past the last row nothing stays pending on the server; the fields stay known.
        s.cursor.reset();
        s.row.clear();
    }
}

Field Query::fieldByName(std::string_view field) const {
    const auto& names = statement_->fieldNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (SameName(names[i], field)) {
            return Field(this, static_cast<int>(i));
        }
    }
    fail(FormatMessage(QStringLiteral("Field '%s' not found"),
                       {QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()))}));
}

void Query::execSql() {
    close();
    Statement& s = *statement_;
    connection_.guarded([&] { connection_.engine().execute(s.parsed.sql, s.values); });
}

void Query::close() {
    statement_->closeResult();
}

// Null stands for no current row or a column out of range. Otherwise the pointer leads into the
// row buffer, which the next fetch overwrites.
const Value* Query::currentValue(int column) const {
    const Statement& s = *statement_;
    if (!s.hasRow || column < 0 || column >= static_cast<int>(s.row.size())) {
        return nullptr;
    }
    return &s.row[static_cast<std::size_t>(column)];
}

}  // namespace qz::db
