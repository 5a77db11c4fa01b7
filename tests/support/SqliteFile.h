#pragma once

#include <QString>

#include <string>
#include <vector>

namespace qz::test {

// Creates an SQLite database file (or opens the one there) and runs the statements in it, in
// order; throws std::runtime_error with SQLite's message and the statement that failed.
void WriteSqliteFile(const QString& path, const std::vector<std::string>& statements);

}  // namespace qz::test
