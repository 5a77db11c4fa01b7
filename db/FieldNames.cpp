/*
 * Names a result's columns from left to right, checking each name against those already given. The
 * first column with a name therefore keeps it, and later ones move aside.
 */
#include "db/FieldNames.h"

#include "db/Placeholders.h"

#include <algorithm>
#include <charconv>

namespace qz::db {
namespace {

bool Taken(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return SameName(n, name); });
}

std::string Numbered(const std::string& stem, int n) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return stem + std::string(digits, end);
}

}  // namespace

std::vector<std::string> UniqueFieldNames(const std::vector<std::string>& columnNames) {
    std::vector<std::string> names;
    names.reserve(columnNames.size());
    for (const std::string& raw : columnNames) {
        if (!raw.empty() && !Taken(names, raw)) {
            names.push_back(raw);
            continue;
        }
        // The columns A, A, A_1 become A, A_1 and A_1_1: the second takes A_1, so the third needs
        // a number of its own.
        const std::string stem = raw.empty() ? std::string("COLUMN") : raw + "_";
        // Needs no upper bound, since only finitely many names are taken.
        for (int n = 1;; ++n) {
            std::string candidate = Numbered(stem, n);
            if (!Taken(names, candidate)) {
                names.push_back(std::move(candidate));
                break;
            }
        }
    }
    return names;
}

}  // namespace qz::db
