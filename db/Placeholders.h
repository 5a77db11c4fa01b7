#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::db {

// A statement text with its ":name" placeholders turned into the engines' "?" markers.
struct ParsedSql {
    std::string sql;
    // The placeholder names in the order of their markers; a name used twice appears twice.
    std::vector<std::string> names;
};

// A placeholder is ":" followed by a name that ends at a space, CR, LF, ")", "," or ";" or at
// the end of the text. Colons inside text quoted with ', " or ` and a doubled colon ("::", a cast
// in several dialects) are left as written, and so is a colon with no name after it.
ParsedSql ParsePlaceholders(std::string_view text);

// Placeholder and field names compare without regard to ASCII letter case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace qz::db
