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

// A column of the query's current row. Valid until the query moves or closes.
class Field {
public:
    bool isNull() const;
    // NULL or no current row: "", 0, 0, "". Integers read as text give IntegerText, floating
    // values GeneralNumberText; a floating value read as integer rounds half to even.
    std::string asString() const;  // UTF-8
    double asFloat() const;
    std::int32_t asInteger() const;
    QString asWideString() const;
    // The column's raw bytes (binary columns); empty for NULL. Valid until the query moves.
    std::string_view asBytes() const;

private:
    friend class Query;
    Field(const Query* query, int column) : query_(query), column_(column) {}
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

    // Sets the statement text, closing a result still open. Placeholders are ":name".
    void setSql(std::string text);
    // Binds a text to a placeholder, as data.
    void bindText(std::string_view name, std::string value);
    // Runs the statement and stands on the first row of its first row set.
    void open();
    bool eof() const;
    void next();
    // Letter case ignored; fails with "<name>: Field '<field>' not found".
    Field fieldByName(std::string_view field) const;
    // Runs the statement without a result.
    void execSql();
    // Closes an open result, leaving nothing pending on the server.
    void close();

private:
    friend class Field;
    Connection& connection_;
    QString name_;
    std::unique_ptr<Statement> statement_;
};

}  // namespace qz::db
