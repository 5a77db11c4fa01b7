/*
 * Turns named placeholders into positional markers in one left-to-right pass, copying the rest
 * unchanged. "a=:x OR b=:X" becomes "a=? OR b=?" with the names x and X; their case is kept, and
 * SameName() ignores it when a value is bound.
 */
#include "db/Placeholders.h"

#include "base/AsciiCase.h"

namespace qz::db {
namespace {

bool EndsName(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == ')' || c == ',' || c == ';';
}

bool IsQuote(char c) {
    return c == '\'' || c == '"' || c == '`';
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
    return EqualsAsciiNoCase(a, b);
}

ParsedSql ParsePlaceholders(std::string_view text) {
    ParsedSql out;
    out.sql.reserve(text.size());
    char quote = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (quote != 0) {
            // Only the quote that opened the text closes it. A doubled quote, as in 'it''s',
            // closes and at once reopens, so a colon after it is still protected.
            if (c == quote) {
                quote = 0;
            }
            out.sql += c;
            ++i;
            continue;
        }
        if (IsQuote(c)) {
            quote = c;
            out.sql += c;
            ++i;
            continue;
        }
        if (c != ':') {
            out.sql += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == ':') {
            out.sql += "::";
            i += 2;
            continue;
        }
        std::size_t end = i + 1;
        while (end < text.size() && !EndsName(text[end])) {
            ++end;
        }
        if (end == i + 1) {
            out.sql += c;
            ++i;
            continue;
        }
        out.names.emplace_back(text.substr(i + 1, end - i - 1));
        out.sql += '?';
        i = end;
    }
    return out;
}

}  // namespace qz::db
