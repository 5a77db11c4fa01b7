/*
 * Narrows a view from both ends without copying, so the result points into the caller's text and
 * is valid only as long as that text.
 */
#include "base/Blanks.h"

namespace qz {

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

QStringView TrimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // An all-blank text stops here with begin == end and gives an empty view.
    while (begin < end && IsBlank(text[begin].unicode())) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1].unicode())) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

}  // namespace qz
