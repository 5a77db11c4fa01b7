#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qz::db {

class Connection;
class Query;
class Statement;
struct Value;

// A column of the query's current row. Valid until the query moves or closes.
class Field {
  public:
    bool isNull() const;
    // NULL or no current row: "", 0, 0, "". Integers read as text give IntegerText, floating
    // values GeneralNumberText; a floating value read as integer rounds half to even. Text that
    // is no number fails to read as one with EConvertError, and so does a value beyond 32 bits
    // read as integer.
    std::string asString() const;  // UTF-8
    double asFloat() const;
    std::int32_t asInteger() const;
    QString asWideString() const;
    // The column's raw bytes (binary and text columns); empty for NULL and for numbers. Valid
    // until the query moves.
    std::string_view asBytes() const;

  private:
    friend class Query;
    Field(const Query* query, int column) : query_(query), column_(column) {}
    const Value* value() const;
    const Query* query_;
    int column_;
};

// The one shared query (ADOQuery1). Callers hold the query lock around every use.
class Query {
  public:
    explicit Query(Connection& connection, QString name = QStringLiteral("ADOQuery1"));
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& name() const { return name_; }

    // Sets the statement text, closing a result still open. Placeholders are ":name"; every
    // placeholder starts unbound (NULL).
    void setSql(std::string text);
    // Binds a text to every placeholder of that name (letter case ignored), as data. Fails with
    // "<name>: Parameter '<parameter>' not found" when the statement has none of that name.
    void bindText(std::string_view name, std::string value);
    // Runs the statement and stands on the first row of its first row set. Opens the connection
    // first when it is closed. Fails with "<name>: CommandText does not return a result set".
    void open();
    bool eof() const;
    void next();
    // Letter case ignored; fails with "<name>: Field '<field>' not found".
    Field fieldByName(std::string_view field) const;
    // Runs the statement without a result, opening the connection first when it is closed.
    void execSql();
    // Closes an open result, leaving nothing pending on the server.
    void close();

  private:
    friend class Field;
    friend class Connection;
    const Value* currentValue(int column) const;
    [[noreturn]] void fail(const QString& message) const;

    Connection& connection_;
    QString name_;
    std::unique_ptr<Statement> statement_;
};

}  // namespace qz::db
