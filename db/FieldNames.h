#pragma once

#include <string>
#include <vector>

namespace qz::db {

// The field names of a result, made unique the way callers look them up: a name already taken
// (letter case ignored) becomes "%s_%d" with the first free number from 1, a nameless column
// "COLUMN%d" likewise, so that a repeated name finds its first column.
std::vector<std::string> UniqueFieldNames(const std::vector<std::string>& columnNames);

}  // namespace qz::db
