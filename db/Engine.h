#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qz::db {

// One cell of a fetched row, copied out of the engine so that columns read in any order.
struct Value {
    enum class Kind { Null, Integer, Floating, Text, Binary };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double floating = 0;
    std::string bytes;  // Text: UTF-8; Binary: the raw bytes
};

using Row = std::vector<Value>;

// Text parameters in the order of the statement's "?" markers; nullopt binds NULL.
using Parameters = std::vector<std::optional<std::string>>;

// The open row set of a statement. It lives no longer than the engine that made it.
class Cursor {
  public:
    virtual ~Cursor() = default;
    // The names the engine gives the columns; empty for a nameless column.
    virtual const std::vector<std::string>& columnNames() const = 0;
    // Reads the next row into `row`; false past the last one, after which nothing of the row set
    // stays pending on the server.
    virtual bool fetch(Row& row) = 0;
};

// What the connection needs from a database client library.
class Engine {
  public:
    virtual ~Engine() = default;
    // Makes the company database "QZ_" + company the current one.
    virtual void selectCompanyDatabase(const QString& company) = 0;
    // Runs `sql` (placeholders already "?") and returns its first row set, skipping results that
    // carry none; nullptr when the statement gives no row set at all.
    virtual std::unique_ptr<Cursor> open(const std::string& sql, const Parameters& parameters) = 0;
    // Runs `sql` to its end, every result read and dropped.
    virtual void execute(const std::string& sql, const Parameters& parameters) = 0;
};

}  // namespace qz::db
