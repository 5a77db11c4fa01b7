// What a failure carries beside its message, and the lost-link rule that reads it.

#include "db/DatabaseError.h"

#include <gtest/gtest.h>

namespace qz::db {
namespace {

TEST(LostLinkRule, ReadsTheSqlStateOfEachRecord) {
    const struct {
        const char* state;
        bool lost;
    } cases[] = {
        {"08S01", true},   // communication link failure
        {"08001", true},   // the client could not connect
        {"08003", true},   // the connection is not open
        {"08004", false},  // a USE that the server refused: the connection is fine
        {"HYT01", true},   // connection time-out
        {"HYT00", false},  // a statement's time-out: the connection goes on
        {"57P01", true},   // the server shuts down
        {"57P02", true},  {"57P03", true},  {"57P04", false}, {"42S02", false},
        {"HY000", false}, {"01000", false}, {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsLinkLost({QString::fromLatin1(c.state), 0}), c.lost) << c.state;
        const DatabaseError error(kProviderError, QStringLiteral("x"),
                                  {{QStringLiteral("42000"), 1}, {QString::fromLatin1(c.state), 2}},
                                  false);
        EXPECT_EQ(error.linkLost(), c.lost) << "second record " << c.state;
    }
}

TEST(DatabaseErrorCodes, EachKindCarriesItsOwn) {
    const DatabaseError odbc(kProviderError, QStringLiteral("gone"),
                             {{QStringLiteral("42S02"), 208}, {QStringLiteral("01000"), 5701}},
                             false);
    EXPECT_EQ(odbc.sqlState(), u"42S02");
    EXPECT_EQ(odbc.nativeCode(), 208);
    EXPECT_EQ(odbc.sqliteCode(), 0);
    EXPECT_EQ(odbc.odbcRecords().size(), 2u);
    EXPECT_FALSE(odbc.linkLost());

    // A driver that reports the connection dead is believed whatever the states say.
    const DatabaseError dead(kProviderError, QStringLiteral("gone"), {{QStringLiteral("HY000"), 0}},
                             true);
    EXPECT_TRUE(dead.linkLost());

    // An embedded file has no link to lose, whatever its code (SQLITE_IOERR_READ here).
    const DatabaseError sqlite(kProviderError, QStringLiteral("disk I/O error"), 266);
    EXPECT_EQ(sqlite.sqliteCode(), 266);
    EXPECT_EQ(sqlite.sqlState(), u"");
    EXPECT_EQ(sqlite.nativeCode(), 0);
    EXPECT_FALSE(sqlite.linkLost());

    const DatabaseError own(kDatabaseError, QStringLiteral("ADOQuery1: Field 'X' not found"));
    EXPECT_TRUE(own.odbcRecords().empty());
    EXPECT_EQ(own.sqliteCode(), 0);
    EXPECT_FALSE(own.linkLost());
}

}  // namespace
}  // namespace qz::db
