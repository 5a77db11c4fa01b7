#pragma once

#include "db/Engine.h"
#include "db/Placeholders.h"

#include <memory>
#include <string>
#include <vector>

namespace qz::db {

// The inner state of a query: its statement, the bound values and the open result.
class Statement {
  public:
    ParsedSql parsed;
    Parameters values;  // one per marker of `parsed`
    std::unique_ptr<Cursor> cursor;
    std::vector<std::string> fieldNames;  // the result's fields; empty when no result is open
    Row row;
    bool active = false;  // a result is open (its fields can be looked up)
    bool hasRow = false;  // it stands on a row

    void closeResult() {
        cursor.reset();
        fieldNames.clear();
        row.clear();
        active = false;
        hasRow = false;
    }
};

}  // namespace qz::db
