#include "db/FieldNames.h"
#include "db/Placeholders.h"

#include <gtest/gtest.h>

namespace qz::db {
namespace {

TEST(PlaceholdersTest, MarkersAndNames) {
    struct Case {
        std::string text;
        std::string sql;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"SELECT 1", "SELECT 1", {}},
        {"WHERE Kod = :kod", "WHERE Kod = ?", {"kod"}},
        {"WHERE Kod LIKE :p OR Aciklama LIKE :p",
         "WHERE Kod LIKE ? OR Aciklama LIKE ?",
         {"p", "p"}},
        // The characters that end a name.
        {"(:a) , :b,:c;:d\r:e\n:f", "(?) , ?,?;?\r?\n?", {"a", "b", "c", "d", "e", "f"}},
        {"x=:a)", "x=?)", {"a"}},
        // Anything else belongs to the name.
        {"x=:a+1 y", "x=? y", {"a+1"}},
        {"x=:a\ty", "x=?", {"a\ty"}},
        // Quoted colons are none, in each of the three quotes, up to the same quote.
        {"SELECT ':a', \":b\", `:c` FROM t WHERE x = :d",
         "SELECT ':a', \":b\", `:c` FROM t WHERE x = ?",
         {"d"}},
        {"SELECT 'it''s :x' + :y", "SELECT 'it''s :x' + ?", {"y"}},
        {"SELECT \"a ' :b\" + :c", "SELECT \"a ' :b\" + ?", {"c"}},
        {"SELECT x.query('declare namespace a=\"urn:b\"; /a:c')",
         "SELECT x.query('declare namespace a=\"urn:b\"; /a:c')",
         {}},
        // A doubled colon stays as written, and so does a colon without a name.
        {"SELECT x::int, geography::Point(1, 2, 4326)",
         "SELECT x::int, geography::Point(1, 2, 4326)",
         {}},
        {"SELECT a ::b", "SELECT a ::b", {}},
        {"x = : y", "x = : y", {}},
        {"x = :", "x = :", {}},
        // An unclosed quote runs to the end.
        {"SELECT ':a", "SELECT ':a", {}},
        {"SELECT :Türkçe", "SELECT ?", {"Türkçe"}},
    };
    for (const Case& c : cases) {
        const ParsedSql parsed = ParsePlaceholders(c.text);
        EXPECT_EQ(parsed.sql, c.sql) << c.text;
        EXPECT_EQ(parsed.names, c.names) << c.text;
    }
}

TEST(FieldNamesTest, RepeatedAndNamelessColumns) {
    struct Case {
        std::vector<std::string> columns;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {{"Kod", "Aciklama"}, {"Kod", "Aciklama"}},
        {{"Kod", "Kod", "Kod"}, {"Kod", "Kod_1", "Kod_2"}},
        {{"Kod", "KOD", "kod"}, {"Kod", "KOD_1", "kod_2"}},
        {{"", "", "x"}, {"COLUMN1", "COLUMN2", "x"}},
        // The first free number: a taken "_1" is skipped.
        {{"Kod_1", "Kod", "Kod"}, {"Kod_1", "Kod", "Kod_2"}},
        {{"COLUMN1", ""}, {"COLUMN1", "COLUMN2"}},
        {{"a", "a", "a_1"}, {"a", "a_1", "a_1_1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UniqueFieldNames(c.columns), c.names);
    }
}

}  // namespace
}  // namespace qz::db
