/*
 * Opens or creates the database, then runs the statements one by one outside any transaction of
 * its own, so those before a failing one keep their effect.
 */
#include "support/SqliteFile.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>

namespace qz::test {

void WriteSqliteFile(const QString& path, const std::vector<std::string>& statements) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Takes the handle before rc is checked, because SQLite can hand one back even when opening
    // fails.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    if (rc != SQLITE_OK) {
        throw std::runtime_error("cannot create " + path.toStdString());
    }
    for (const std::string& sql : statements) {
        char* error = nullptr;
        if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error != nullptr ? error : "?";
            sqlite3_free(error);
            throw std::runtime_error(message + " in " + sql);
        }
    }
}

}  // namespace qz::test
