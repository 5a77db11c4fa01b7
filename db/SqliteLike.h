#pragma once

#include <optional>
#include <string_view>
#include <vector>

struct sqlite3;

namespace qz::db {

// A LIKE pattern read once and matched against many texts, by SQLite's own rules but on texts
// with their length: "%" stands for any run of characters, "_" for one character, the escape
// character (when given) makes the character after it literal, ASCII letters compare without
// regard to case, every other character (a NUL among them) exactly. SQLite's built-in LIKE ends
// both texts at the first NUL, so a term "a\0b" would search for "a".
class SqliteLikePattern {
  public:
    explicit SqliteLikePattern(std::string_view pattern,
                               std::optional<char32_t> escape = std::nullopt);

    bool matches(std::string_view text) const;

  private:
    enum class Kind : unsigned char { Any, One, Literal };
    struct Token {
        Kind kind;
        char32_t character;  // Literal: the character, ASCII letters in lower case
    };
    std::vector<Token> tokens_;
    // The pattern ends in the escape character, which matches no text.
    bool matchesNothing_ = false;
};

// Makes like(pattern, text) and like(pattern, text, escape), and so the LIKE operator, use
// SqliteLikePattern on the connection; the pattern is read once per statement. False when SQLite
// refused.
bool InstallSqliteLike(sqlite3* db);

}  // namespace qz::db
