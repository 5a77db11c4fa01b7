/*
 * Replaces SQLite's LIKE on a connection with a matcher that goes by the length of its texts.
 * InstallSqliteLike registers LikeFunction, which turns the pattern into a token list, hangs that
 * list on the statement as auxiliary data, and on later calls that still find it there goes
 * straight to matches(). Pattern and text both pass through ReadCharacter and Folded, so the two
 * sides are decoded and folded alike.
 */
#include "db/SqliteLike.h"

#include <sqlite3.h>

#include <cstdint>
#include <new>
#include <string>

namespace qz::db {
namespace {

// The value bits of a lead byte from 0xC0 on, as SQLite reads it.
constexpr unsigned char kLeadBits[64] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f,
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x01, 0x02, 0x03, 0x00, 0x01, 0x00, 0x00,
};

// One character at `at`, read the way SQLite steps through text: a lead byte and every
// continuation byte after it; what is no valid character is U+FFFD. Advances `at`.
char32_t ReadCharacter(std::string_view text, std::size_t& at) {
    // Needs `at` inside the text. Example: the bytes C3 A9 give 0x03 from the table, then (0x03 <<
    // 6) + 0x29 = 0xE9. A continuation byte with no lead before it comes back as its own value.
    std::uint32_t c = static_cast<unsigned char>(text[at++]);
    if (c >= 0xC0) {
        c = kLeadBits[c - 0xC0];
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
            c = (c << 6) + (0x3F & static_cast<unsigned char>(text[at++]));
        }
        // Overlong forms of ASCII, surrogates and the values 0xFFFE and 0xFFFF all become U+FFFD,
        // so they compare equal to one another.
        if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) {
            c = 0xFFFD;
        }
    }
    return c;
}

constexpr char32_t Folded(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
}

// The escape character of like(pattern, text, escape): exactly one character.
std::optional<char32_t> EscapeArgument(sqlite3_context* context, sqlite3_value* value,
                                       bool& failed) {
    const auto* text = sqlite3_value_text(value);
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view escape(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_value_bytes(value)));
    std::size_t at = 0;
    const char32_t c = escape.empty() ? 0 : ReadCharacter(escape, at);
    // The reader must have used up the whole argument: "ab" stops at 1 of 2 bytes and is refused.
    // The empty case is tested first because ReadCharacter reads a byte unconditionally.
    if (escape.empty() || at != escape.size()) {
        sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
        failed = true;
        return std::nullopt;
    }
    return c;
}

std::string_view TextOf(sqlite3_value* value) {
    // The text is fetched before its byte count, as the fetch may convert the value and so change
    // the count.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return {text, static_cast<std::size_t>(sqlite3_value_bytes(value))};
}

void LikeFunction(sqlite3_context* context, int count, sqlite3_value** values) {
    // like(pattern, text[, escape]); NULL in, NULL out.
    if (sqlite3_value_type(values[0]) == SQLITE_NULL ||
        sqlite3_value_type(values[1]) == SQLITE_NULL) {
        // A function that sets no result returns NULL.
        return;
    }
    // SQLite calls this from C code, through which no exception may pass, so running out of memory
    // is turned into an SQLite error here.
    try {
        auto* pattern = static_cast<SqliteLikePattern*>(sqlite3_get_auxdata(context, 0));
        if (pattern == nullptr) {
            bool failed = false;
            const std::optional<char32_t> escape =
                count == 3 ? EscapeArgument(context, values[2], failed) : std::nullopt;
            if (failed) {
                return;
            }
            pattern = new SqliteLikePattern(TextOf(values[0]), escape);
            // Kept while the pattern stays the same (a bound parameter does); SQLite deletes it.
            sqlite3_set_auxdata(context, 0, pattern,
                                [](void* p) { delete static_cast<SqliteLikePattern*>(p); });
            // SQLite may delete the data at once instead of keeping it, so the pointer is asked
            // for again rather than used after the handover.
            pattern = static_cast<SqliteLikePattern*>(sqlite3_get_auxdata(context, 0));
            if (pattern == nullptr) {
                sqlite3_result_error_nomem(context);
                return;
            }
        }
        sqlite3_result_int(context, pattern->matches(TextOf(values[1])) ? 1 : 0);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    }
}

}  // namespace

SqliteLikePattern::SqliteLikePattern(std::string_view pattern, std::optional<char32_t> escape) {
    std::size_t at = 0;
    while (at < pattern.size()) {
        const char32_t c = ReadCharacter(pattern, at);
        // Tested before the wildcards and without folding. With "\" as escape, "a\%_%%" becomes
        // literal a, literal %, One, Any.
        if (escape && c == *escape) {
            if (at == pattern.size()) {
                matchesNothing_ = true;
                return;
            }
            tokens_.push_back({Kind::Literal, Folded(ReadCharacter(pattern, at))});
        } else if (c == U'%') {
            // A run of "%" means the same as a single one, so it is stored as one token.
            if (tokens_.empty() || tokens_.back().kind != Kind::Any) {
                tokens_.push_back({Kind::Any, 0});
            }
        } else if (c == U'_') {
            tokens_.push_back({Kind::One, 0});
        } else {
            tokens_.push_back({Kind::Literal, Folded(c)});
        }
    }
}

bool SqliteLikePattern::matches(std::string_view text) const {
    if (matchesNothing_) {
        return false;
    }
    // Wildcard matching with one point to return to: the token after the last "%" seen, and the
    // text position it was last tried from.
    const std::size_t n = tokens_.size();
    std::size_t token = 0;
    std::size_t at = 0;
    // n + 1 stands for "no % seen yet"; n itself is a real value, reached when "%" is the last
    // token.
    std::size_t afterAny = n + 1;
    std::size_t retryAt = 0;
    while (at < text.size()) {
        if (token < n && tokens_[token].kind == Kind::Any) {
            afterAny = ++token;
            retryAt = at;
            continue;
        }
        if (token < n) {
            std::size_t next = at;
            const char32_t c = ReadCharacter(text, next);
            if (tokens_[token].kind == Kind::One || Folded(c) == tokens_[token].character) {
                at = next;
                ++token;
                continue;
            }
        }
        if (afterAny > n) {
            return false;
        }
        // The last "%" takes one more character and the tokens after it start again. Pattern "%ab"
        // on "aab": b fails at position 1, the retry starts there and matches. Earlier "%" tokens
        // need no retry, since giving them more text could not help the rest.
        token = afterAny;
        ReadCharacter(text, retryAt);
        at = retryAt;
    }
    // The text is used up, and a "%" left over matches the empty run, so "a%" matches "a".
    while (token < n && tokens_[token].kind == Kind::Any) {
        ++token;
    }
    return token == n;
}

bool InstallSqliteLike(sqlite3* db) {
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function(db, "like", 2, kFlags, nullptr, LikeFunction, nullptr,
                                   nullptr) == SQLITE_OK &&
           sqlite3_create_function(db, "like", 3, kFlags, nullptr, LikeFunction, nullptr,
                                   nullptr) == SQLITE_OK;
}

}  // namespace qz::db
