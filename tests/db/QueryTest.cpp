/*
 * Runs SQL through the query of an open company database and checks what the rows, fields and
 * errors look like to the caller, with the same expectations for each peer. The cases follow one
 * path: setSql, then any binds, then open, then field reads with next until eof. The fixture holds
 * a single query per case, so a new setSql, or a call to column(), replaces the result that was
 * open before. Where the engines differ, the expected values come from peer().
 */
#include "PeerTest.h"

#include "db/DatabaseError.h"

#include "base/DecimalSeparator.h"
#include "base/Exception.h"
#include "db/Query.h"

#include <QString>

namespace qz::test {
namespace {

using QueryTest = PeerTest;

TEST_P(QueryTest, ReadsTurkishTextBothWays) {
    // Only S001 has this run of letters, so the closing eof check proves that the pattern reached
    // the server intact. A garbled parameter would find no row, and a garbled result would fail
    // the comparison with kTurkish.
    query().setSql("SELECT Kod, Aciklama FROM StokKart WHERE Aciklama LIKE :pattern");
    query().bindText("pattern", std::string("%") + "şıö" + "%");
    query().open();
    ASSERT_FALSE(query().eof());
    EXPECT_EQ(query().fieldByName("Kod").asString(), "S001");
    EXPECT_EQ(query().fieldByName("Aciklama").asString(), kTurkish);
    EXPECT_EQ(query().fieldByName("Aciklama").asWideString(), QString::fromUtf8(kTurkish));
    query().next();
    EXPECT_TRUE(query().eof());
}

TEST_P(QueryTest, BoundTextStaysData) {
    struct Case {
        std::string value;
        std::vector<std::string> codes;
    };
    // The values would change the statement if they were pasted into its text. With x' OR '1'='1
    // the condition would become Aciklama = 'x' OR '1'='1' and return all three rows; as data it
    // equals no Aciklama and returns none.
    const std::vector<Case> cases = {
        {kQuoted, {"S002"}},
        {"x' OR '1'='1", {}},
        {"'; DROP TABLE StokKart; --", {}},
        {kTurkish, {"S001"}},
    };
    for (const Case& c : cases) {
        // The statement is set again on each pass, which closes the previous result before the
        // next value is bound.
        query().setSql("SELECT Kod FROM StokKart WHERE Aciklama = :a ORDER BY Kod");
        query().bindText("a", c.value);
        query().open();
        std::vector<std::string> codes;
        for (; !query().eof(); query().next()) {
            codes.push_back(query().fieldByName("Kod").asString());
        }
        EXPECT_EQ(codes, c.codes) << c.value;
    }
    // The same name twice takes the one value, and LIKE wildcards in it keep their meaning.
    query().setSql("SELECT Kod FROM StokKart WHERE Kod LIKE :p OR Aciklama LIKE :P ORDER BY Kod");
    // The statement spells the parameter once as :p and once as :P, so this single bind also shows
    // that parameter names match without regard to case.
    query().bindText("p", "%'Özel' %5%");
    query().open();
    ASSERT_FALSE(query().eof());
    EXPECT_EQ(query().fieldByName("Kod").asString(), "S002");
    // Three rows left means that the DROP TABLE value above was never executed. This stands last
    // because column() reuses the query and so discards the result being read.
    EXPECT_EQ(column("SELECT count(*) AS n FROM StokKart", "n"), std::vector<std::string>{"3"});
}

TEST_P(QueryTest, FieldNamesIgnoreCaseAndNumberRepeats) {
    // The columns are named Kod, Birim, Kod_1 and kod_2: repeats are found without regard to case,
    // and an alias counts like a column's own name. The last one holds Aciklama, which is why
    // KOD_2 reads as the Turkish text and not as S001.
    query().setSql("SELECT Kod, Birim, Kod, Aciklama AS kod FROM StokKart WHERE Kod = 'S001'");
    query().open();
    ASSERT_FALSE(query().eof());
    EXPECT_EQ(query().fieldByName("KOD").asString(), "S001");
    EXPECT_EQ(query().fieldByName("birim").asString(), "KG");
    EXPECT_EQ(query().fieldByName("Kod_1").asString(), "S001");
    EXPECT_EQ(query().fieldByName("KOD_2").asString(), kTurkish);
}

TEST_P(QueryTest, NullAndNoRowReadAsEmptyAndZero) {
    // Reads each column through every accessor, because callers may read a field without asking
    // isNull first. The columns cover text, numbers and binary, and none of the reads may throw.
    auto expectEmpty = [&](const char* what) {
        for (const char* name : {"Aciklama", "Fiyat1", "Kdv", "Resim"}) {
            const db::Field field = query().fieldByName(name);
            EXPECT_TRUE(field.isNull()) << what << " " << name;
            EXPECT_EQ(field.asString(), "") << what << " " << name;
            EXPECT_EQ(field.asFloat(), 0.0) << what << " " << name;
            EXPECT_EQ(field.asInteger(), 0) << what << " " << name;
            EXPECT_TRUE(field.asWideString().isEmpty()) << what << " " << name;
            EXPECT_TRUE(field.asBytes().empty()) << what << " " << name;
        }
    };
    query().setSql("SELECT Aciklama, Fiyat1, Kdv, Resim FROM StokKart WHERE Kod = 'S003'");
    query().open();
    ASSERT_FALSE(query().eof());
    expectEmpty("NULL row");
    // Moving past the only row leaves the query open with its columns known, so fieldByName still
    // finds them and the fields read as NULL.
    query().next();
    ASSERT_TRUE(query().eof());
    expectEmpty("past the last row");

    query().setSql("SELECT Aciklama, Fiyat1, Kdv, Resim FROM StokKart WHERE 1 = 0");
    query().open();
    EXPECT_TRUE(query().eof());
    expectEmpty("empty result");
    // Calling next at the end of an empty result must do no harm: eof simply stays true.
    query().next();
    EXPECT_TRUE(query().eof());
}

TEST_P(QueryTest, IntegerReadsRoundHalfToEven) {
    // Row 9 is left out because its value does not fit 32 bits; IntegerReadBeyond32BitsFails reads
    // it.
    query().setSql("SELECT Sira, Deger, Metin FROM Sayilar WHERE Sira < 9 ORDER BY Sira");
    query().open();
    // One entry for each row in the order of Sira, so the list and the rows must change together;
    // the eof check after the loop catches a surplus row. A tie goes to the even neighbour: 2.5
    // would read as 2 and 3.5 as 4.
    const std::vector<std::int32_t> expected = {2, 4, -2, 0, 0, 1, 3, -4};
    for (std::int32_t want : expected) {
        ASSERT_FALSE(query().eof());
        const std::string text = query().fieldByName("Metin").asString();
        EXPECT_EQ(query().fieldByName("Deger").asInteger(), want) << text;
        // The same number stored as text must round the same way as the numeric column.
        EXPECT_EQ(query().fieldByName("Metin").asInteger(), want) << "as text " << text;
        query().next();
    }
    EXPECT_TRUE(query().eof());
}

TEST_P(QueryTest, IntegerReadBeyond32BitsFails) {
    query().setSql("SELECT Deger, Metin FROM Sayilar WHERE Sira = 9");
    query().open();
    ASSERT_FALSE(query().eof());
    // The value is above 2147483647, the largest 32-bit integer, but a double holds it exactly.
    // This read shows that the failures below come from the integer range and not from the data.
    EXPECT_EQ(query().fieldByName("Deger").asFloat(), 3000000000.0);
    for (const char* name : {"Deger", "Metin"}) {
        try {
            query().fieldByName(name).asInteger();
            ADD_FAILURE() << name << " read as a 32-bit integer";
        } catch (const Exception& e) {
            EXPECT_EQ(e.className(), kConvertError);
            EXPECT_TRUE(e.message().endsWith("is not a valid integer value")) << e.what();
        }
    }
}

TEST_P(QueryTest, NumbersReadAsText) {
    SetDecimalSeparator(",");
    query().setSql("SELECT Fiyat1, Kdv FROM StokKart WHERE Kod IN ('S001', 'S002') ORDER BY Kod");
    query().open();
    ASSERT_FALSE(query().eof());
    EXPECT_EQ(query().fieldByName("Fiyat1").asString(), "12,5");
    EXPECT_EQ(query().fieldByName("Fiyat1").asFloat(), 12.5);
    // A whole number is written without a separator or trailing zeros.
    EXPECT_EQ(query().fieldByName("Kdv").asString(), "10");
    EXPECT_EQ(query().fieldByName("Kdv").asInteger(), 10);
    EXPECT_EQ(query().fieldByName("Fiyat1").asInteger(), 12);  // 12.5: half to even
    query().next();
    EXPECT_EQ(query().fieldByName("Fiyat1").asString(), "2,25");
    EXPECT_EQ(query().fieldByName("Kdv").asString(), "20");
    // The text is made at each read with the separator then in force, not when the row is fetched:
    // the same field of the same row goes from 2,25 to 2.25 without another open.
    SetDecimalSeparator(".");
    EXPECT_EQ(query().fieldByName("Fiyat1").asString(), "2.25");
}

TEST_P(QueryTest, BinaryBytesReadExactly) {
    query().setSql("SELECT Resim FROM StokKart WHERE Kod = 'S001'");
    query().open();
    ASSERT_FALSE(query().eof());
    EXPECT_EQ(std::string(query().fieldByName("Resim").asBytes()), PictureBytes());
    EXPECT_FALSE(query().fieldByName("Resim").isNull());

    query().setSql("SELECT Metin, Veri FROM Uzun");
    query().open();
    ASSERT_FALSE(query().eof());
    EXPECT_EQ(query().fieldByName("Metin").asString(), LongText());
    const std::string_view bytes = query().fieldByName("Veri").asBytes();
    // The size is compared first, so a value cut short shows up as two lengths.
    EXPECT_EQ(bytes.size(), LongBytes().size());
    // Compared inside EXPECT_TRUE, so a mismatch reports only false; EXPECT_EQ would print both
    // long values.
    EXPECT_TRUE(bytes == LongBytes());
}

TEST_P(QueryTest, ErrorsCarryTheQueryName) {
    query().setSql("SELECT Kod FROM StokKart");
    query().open();
    try {
        query().fieldByName("Yok");
        ADD_FAILURE() << "a missing field was found";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "ADOQuery1: Field 'Yok' not found");
        EXPECT_EQ(e.className(), kDatabaseError);
    }
    query().setSql(peer().noRowSet);
    try {
        query().open();
        ADD_FAILURE() << "a statement without rows opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "ADOQuery1: CommandText does not return a result set");
    }
    // A closed query has no fields.
    try {
        // The failed open above left the query closed, so even a column that StokKart does have is
        // not found.
        query().fieldByName("Kod");
        ADD_FAILURE() << "a field of a closed query was found";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "ADOQuery1: Field 'Kod' not found");
    }
    try {
        query().setSql("SELECT Kod FROM StokKart WHERE Kod = :kod");
        // Binding checks the name against the placeholders of the current statement, so setSql has
        // to come first and a misspelt name fails here, before open.
        query().bindText("code", "S001");
        ADD_FAILURE() << "an unknown parameter was bound";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "ADOQuery1: Parameter 'code' not found");
    }
}

TEST_P(QueryTest, ServerErrorsCarryTheServersMessage) {
    query().setSql("SELECT Kod FROM TabloYok");
    try {
        query().open();
        ADD_FAILURE() << "a missing table was read";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.className(), kProviderError);
        // Case is ignored because an engine may fold an unquoted name, as PostgreSQL does to lower
        // case.
        EXPECT_TRUE(e.message().contains("tabloyok", Qt::CaseInsensitive)) << e.what();
        // ODBC drivers put bracketed component names in front of their messages; these must be
        // gone from the text that callers see.
        EXPECT_FALSE(e.message().startsWith("[")) << e.what();
        // What the engine said beside the message comes along; a missing table is no lost link.
        EXPECT_EQ(e.sqlState(), peer().missingTableState);
        EXPECT_EQ(e.sqliteCode(), peer().missingTableSqliteCode);
        // Compares two yes-or-no answers: the native code must be non-zero exactly for the peers
        // that expect an SQLSTATE, and zero for the others.
        EXPECT_EQ(e.nativeCode() != 0, !peer().missingTableState.isEmpty())
            << "an ODBC driver gives its own error number";
        EXPECT_FALSE(e.linkLost());
    }
    // The failure left the connection usable.
    EXPECT_TRUE(connection().connected());
    EXPECT_EQ(column("SELECT Kod FROM StokKart WHERE Kod = 'S002'", "Kod"),
              std::vector<std::string>{"S002"});
}

TEST_P(QueryTest, OpenSkipsLeadingResultsWithoutRows) {
    if (peer().leadingNoRowSetThenSelect.empty()) {
        GTEST_SKIP() << PeerName(GetParam()) << " takes one statement at a time";
    }
    EXPECT_EQ(column(peer().leadingNoRowSetThenSelect, "Kod"), std::vector<std::string>{"S001"});
}

TEST_P(QueryTest, SetSqlClosesTheOpenResult) {
    query().setSql("SELECT Kod FROM StokKart ORDER BY Kod");
    query().open();
    ASSERT_FALSE(query().eof());
    query().setSql("SELECT Kdv FROM StokKart WHERE Kod = 'S002'");
    // The old result is gone as soon as setSql returns: before the next open there is no row, and
    // the old column Kod can no longer be found.
    EXPECT_TRUE(query().eof());
    EXPECT_THROW(query().fieldByName("Kod"), Exception);
    query().open();
    EXPECT_EQ(query().fieldByName("Kdv").asInteger(), 20);
}

// TEST_P only defines the cases; this line makes them run, once for each peer.
QZ_INSTANTIATE_FOR_EVERY_PEER(QueryTest);

}  // namespace
}  // namespace qz::test
