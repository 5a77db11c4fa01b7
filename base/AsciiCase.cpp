/*
 * Folds A to Z on both sides while comparing unit by unit; non-ASCII bytes or UTF-16 units must
 * match exactly.
 */
#include "base/AsciiCase.h"

namespace qz {

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    // Folding keeps the length, and the loop below relies on equal sizes when it indexes b.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

bool EqualsAsciiNoCase(QStringView a, QStringView b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i].unicode()) != AsciiLower(b[i].unicode())) {
            return false;
        }
    }
    return true;
}

}  // namespace qz
