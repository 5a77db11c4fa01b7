// LIKE on the embedded engine: SQLite's own rules, on whole texts (a NUL in a term or a value is
// a character like any other).

#include "db/SqliteEngine.h"
#include "db/SqliteLike.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <string>
#include <vector>

namespace qz::db {
namespace {

using namespace std::string_literals;

TEST(SqliteLike, FollowsTheRulesOfLike) {
    const struct {
        std::string pattern;
        std::string text;
        bool matches;
    } cases[] = {
        {"%a%", "xay", true},
        {"%a%", "xyz", false},
        {"a%", "abc", true},
        {"%c", "abc", true},
        {"%c", "abcd", false},
        {"a_c", "abc", true},
        {"a_c", "ac", false},
        {"%", "", true},
        {"", "", true},
        {"", "a", false},
        {"_", "", false},
        // ASCII letters compare without case, every other letter exactly.
        {"%kalem%", "Tükenmez KALEM", true},
        {"%çay%",
         "\xC3\x87"
         "ay",
         false},
        {"%ÇAY%",
         "\xC3\x87"
         "ay",
         true},
        {"%İ%", "i", false},
        // "_" is one character, however many bytes it takes.
        {"_ay",
         "\xC3\x87"
         "ay",
         true},
        {"__ay",
         "\xC3\x87"
         "ay",
         false},
        {"a%b%c", "a_b_c", true},
        {"a%b%c", "acb", false},
        {"%%%x", "abx", true},
        // A NUL is a character: it is searched for, and it does not end a text.
        {"%a\0b%"s, "xa\0by"s, true},
        {"%a\0b%"s, "xa", false},
        {"%a\0b%"s, "xab", false},
        {"%\0%"s, "abc", false},
        {"%\0%"s, "a\0"s, true},
        {"a%"s, "a\0b"s, true},
        {"a"s, "a\0b"s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SqliteLikePattern(c.pattern).matches(c.text), c.matches)
            << "'" << c.text << "' LIKE '" << c.pattern << "'";
    }
    // With an escape character the wildcards after it stand for themselves.
    EXPECT_TRUE(SqliteLikePattern("100!%", U'!').matches("100%"));
    EXPECT_FALSE(SqliteLikePattern("100!%", U'!').matches("1000"));
    EXPECT_TRUE(SqliteLikePattern("a!_b", U'!').matches("a_b"));
    EXPECT_FALSE(SqliteLikePattern("a!_b", U'!').matches("axb"));
    EXPECT_FALSE(SqliteLikePattern("a!", U'!').matches("a!"));
}

// Texts without a NUL: the same answer as SQLite's built-in LIKE, for patterns and texts made of
// the characters that matter (wildcards, the escape, letters of both cases, Turkish letters,
// bytes that are no UTF-8).
TEST(SqliteLike, AgreesWithTheBuiltInLikeOnTextsWithoutNul) {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    sqlite3_stmt* rawStatement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT ?2 LIKE ?1 ESCAPE '!', ?2 LIKE ?1", -1, &rawStatement,
                                 nullptr),
              SQLITE_OK);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(rawStatement,
                                                                          sqlite3_finalize);
    // Patterns get the wildcards more often than texts, so that a fair share of them match.
    const std::vector<std::string> letters = {"a",        "A",    "b",    "!", "\xC3\xA7",
                                              "\xC3\x87", "\xC3", "\xA7", "z", "\xE2\x82\xAC"};
    const std::vector<std::string> wildcards = {"%", "_"};
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(0, 6);
    std::uniform_int_distribution<int> percent(0, 99);
    const auto make = [&](int wildcardPercent) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            const std::vector<std::string>& from =
                percent(random) < wildcardPercent ? wildcards : letters;
            text += from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
        }
        return text;
    };
    int matched = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string pattern = make(40);
        const std::string text = make(10);
        sqlite3_reset(statement.get());
        sqlite3_bind_text(statement.get(), 1, pattern.data(), static_cast<int>(pattern.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(statement.get(), 2, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
        const bool escaped = sqlite3_column_int(statement.get(), 0) != 0;
        const bool plain = sqlite3_column_int(statement.get(), 1) != 0;
        ASSERT_EQ(SqliteLikePattern(pattern, U'!').matches(text), escaped)
            << "'" << text << "' LIKE '" << pattern << "' ESCAPE '!'";
        ASSERT_EQ(SqliteLikePattern(pattern).matches(text), plain)
            << "'" << text << "' LIKE '" << pattern << "'";
        matched += plain ? 1 : 0;
    }
    // Both answers came up often enough for the comparison to mean something.
    EXPECT_GT(matched, 1000);
    EXPECT_LT(matched, 19000);
}

TEST(SqliteLike, TheEmbeddedEngineSearchesForATermWithANul) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QDir(dir.path()).filePath("QZ_NUL.sqlite").toUtf8(), &raw),
                  SQLITE_OK);
        const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE T (Kod TEXT, Aciklama TEXT);"
                               "INSERT INTO T VALUES ('1', 'xa' || char(0) || 'by');"
                               "INSERT INTO T VALUES ('2', 'xa');"
                               "INSERT INTO T VALUES ('3', 'xab');"
                               "INSERT INTO T VALUES ('4', NULL);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    SqliteEngine engine(dir.path());
    engine.selectCompanyDatabase(QStringLiteral("NUL"));
    const auto codes = [&engine](const std::string& pattern) {
        std::vector<std::string> found;
        const auto cursor =
            engine.open("SELECT Kod FROM T WHERE Aciklama LIKE ? ORDER BY Kod", {pattern});
        Row row;
        while (cursor->fetch(row)) {
            found.push_back(row[0].bytes);
        }
        return found;
    };
    EXPECT_EQ(codes("%a\0b%"s), std::vector<std::string>{"1"});
    EXPECT_EQ(codes("%\0%"s), std::vector<std::string>{"1"});
    EXPECT_EQ(codes("%A%"), (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
}  // namespace qz::db
