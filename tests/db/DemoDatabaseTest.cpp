// The demo company database, written by the generator and read back through this layer.
#include "support/EnginePeer.h"

#include "db/Database.h"
#include "demo/DemoDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

namespace qz::test {
namespace {

// Needs four readable bytes from `at`; callers check the size first. Each char goes through
// uint8_t because a signed char such as 0x89 would otherwise widen to 0xFFFFFF89 and spoil the
// upper bits. The bytes 00 00 00 0D give 13.
std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
           (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) |
           std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// Reads a truecolour PNG far enough to prove it whole: chunk lengths and CRCs, the header, and
// image data that inflates to one filter byte and three bytes per pixel per row.
void ExpectValidPng(const std::string& png, const std::string& code) {
    ASSERT_GE(png.size(), 8u) << code;
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << code;
    std::size_t at = 8;
    std::uint32_t width = 0, height = 0;
    std::string data;
    bool ended = false;
    // Twelve bytes are the smallest chunk: four each for length, type and CRC, with an empty body.
    // Less than that left over ends the loop without IEND, which the check after it reports.
    while (at + 12 <= png.size() && !ended) {
        const std::uint32_t length = BigEndian(png, at);
        // The length comes from the picture itself, so it is checked before the body and the CRC
        // behind it are read.
        ASSERT_LE(at + 12 + length, png.size()) << code;
        const std::string type = png.substr(at + 4, 4);
        const std::string body = png.substr(at + 8, length);
        const std::uint32_t crc = BigEndian(png, at + 8 + length);
        // A PNG chunk's CRC covers type and body but not the length field.
        const std::string typed = type + body;
        EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                             static_cast<uInt>(typed.size())))
            << code << " " << type;
        if (type == "IHDR") {
            width = BigEndian(body, 0);
            height = BigEndian(body, 4);
            // The explicit length 5 is needed because the literal holds zero bytes; a string built
            // from the bare pointer would end at the first one.
            EXPECT_EQ(body.substr(8), std::string("\x08\x02\0\0\0", 5)) << code;
        } else if (type == "IDAT") {
            // PNG may split one zlib stream over several IDAT chunks, so the parts are joined
            // before inflating.
            data += body;
        } else if (type == "IEND") {
            ended = true;
        }
        // With the 13-byte header chunk at offset 8, the next chunk starts at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    EXPECT_TRUE(ended) << code;
    // Equality means that nothing follows the IEND chunk.
    EXPECT_EQ(at, png.size()) << code;
    ASSERT_GT(width, 0u);
    // A picture of 2 by 2 pixels needs (2 * 3 + 1) * 2 = 14 bytes.
    std::string raw((width * 3 + 1) * height, '\0');
    // zlib's lengths are 32 bits wide on Windows; a picture is far smaller.
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // On entry rawSize is the room in the buffer, on return the bytes written. Too much image data
    // makes the call fail; too little passes it and is caught by the comparison below.
    ASSERT_EQ(
        uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                   reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
        Z_OK)
        << code;
    EXPECT_EQ(rawSize, raw.size()) << code;
}

class DemoDatabaseTest : public ::testing::Test {
  protected:
    // The generator must finish before the session opens the company, and the code "ADMIN" must
    // match the name QZ_ADMIN.sqlite written here.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const QString file = QDir(folder_.path()).filePath("QZ_ADMIN.sqlite");
        counts_ = demo::WriteDemoDatabase(file.toStdString(), demo::Scale::Demo);
        session_.openCompany({"sqlite:" + folder_.path(), {}, {}, "ADMIN"});
    }
    db::Query& query() { return session_.query(); }
    // Returns the field of the first row. It replaces the text and result of the shared query, so
    // it must not be called while a loop still reads from that query.
    std::string one(const std::string& sql, const char* field) {
        query().setSql(sql);
        query().open();
        return query().fieldByName(field).asString();
    }

    QTemporaryDir folder_;
    db::Database database_;
    db::Database::Session session_ = database_.lock();
    demo::DemoCounts counts_;
};

// Two checks together: the reported counts are large enough for a useful sample, and the tables
// really hold those numbers. Without the second, a wrong report would go unnoticed.
TEST_F(DemoDatabaseTest, HoldsTheSampleItReports) {
    EXPECT_GE(counts_.cards, 190);
    EXPECT_GT(counts_.pictures, counts_.cards / 2);
    EXPECT_GE(counts_.accounts, 100);
    EXPECT_GT(counts_.movements, counts_.cards);
    EXPECT_GT(counts_.transactions, counts_.accounts);
    const auto number = [](int n) { return QString::number(n).toStdString(); };
    EXPECT_EQ(one("SELECT count(*) AS n FROM StokKart", "n"), number(counts_.cards));
    // count(Resim) leaves out NULLs, so it counts the cards that have a picture.
    EXPECT_EQ(one("SELECT count(Resim) AS n FROM StokKart", "n"), number(counts_.pictures));
    EXPECT_EQ(one("SELECT count(*) AS n FROM StokKal", "n"), number(counts_.movements));
    EXPECT_EQ(one("SELECT count(*) AS n FROM CariKart", "n"), number(counts_.accounts));
    EXPECT_EQ(one("SELECT count(*) AS n FROM CariIslem", "n"), number(counts_.transactions));
    EXPECT_EQ(one("SELECT count(*) AS n FROM Plasiyerler", "n"), number(counts_.representatives));
    EXPECT_EQ(one("SELECT count(DISTINCT Birim) AS n FROM StokKart", "n"), "5");
    EXPECT_EQ(
        one("SELECT group_concat(DISTINCT Kdv) AS k FROM (SELECT Kdv FROM StokKart ORDER BY Kdv)",
            "k"),
        "1,10,20");
    EXPECT_FALSE(QFile::exists(QDir(folder_.path()).filePath("QZ_ADMIN.sqlite.part")));
}

TEST_F(DemoDatabaseTest, PicturesAreWholePngFiles) {
    query().setSql("SELECT Kod, Resim FROM StokKart WHERE Resim IS NOT NULL");
    query().open();
    int seen = 0;
    for (; !query().eof(); query().next(), ++seen) {
        ExpectValidPng(std::string(query().fieldByName("Resim").asBytes()),
                       query().fieldByName("Kod").asString());
    }
    // Without this, a result with no rows would pass, since the loop would have checked nothing.
    EXPECT_EQ(seen, counts_.pictures);
}

// COALESCE stands inside SUM, so an empty amount counts as 0, but a card without any movement
// still gives NULL, because SUM over no rows is NULL. S9007 and 120.9003 are such rows: isNull()
// is true while asFloat() reads 0.
TEST_F(DemoDatabaseTest, EdgeRowsWorkOutAsTheListingsExpect) {
    const std::string stock =
        "SELECT k.Kod, (SELECT SUM(COALESCE(Giren, 0)) - SUM(COALESCE(Cikan, 0)) FROM StokKal "
        "WHERE Skodu = k.Kod) AS Mik FROM StokKart k WHERE k.Kod = :kod";
    const std::string balance =
        "SELECT c.Kod, (SELECT SUM(COALESCE(Borc, 0)) - SUM(COALESCE(Alacak, 0)) FROM CariIslem "
        "WHERE CariKod = c.Kod) AS Bakiye FROM CariKart c WHERE c.Kod = :kod";
    struct Case {
        const std::string* sql;
        const char* code;
        const char* field;
        double value;
        bool null;
    };
    const std::vector<Case> cases = {
        {&stock, "S9001", "Mik", 7.5, false},
        {&stock, "S9002", "Mik", -6, false},
        {&stock, "S9007", "Mik", 0, true},
        {&balance, "120.9001", "Bakiye", 749.75, false},
        {&balance, "120.9002", "Bakiye", -120.5, false},
        {&balance, "120.9003", "Bakiye", 0, true},
    };
    for (const Case& c : cases) {
        query().setSql(*c.sql);
        // Both statements name their parameter :kod, which lets one loop serve stock and balance
        // cases.
        query().bindText("kod", c.code);
        query().open();
        ASSERT_FALSE(query().eof()) << c.code;
        EXPECT_EQ(query().fieldByName(c.field).isNull(), c.null) << c.code;
        EXPECT_DOUBLE_EQ(query().fieldByName(c.field).asFloat(), c.value) << c.code;
    }
    // one() takes the first row, so should several rows share the code P02, the lowest Id decides.
    EXPECT_EQ(one("SELECT Parola FROM Plasiyerler WHERE Kod = 'P02' ORDER BY Id", "Parola"),
              "gizli");
    EXPECT_EQ(one("SELECT Aciklama FROM StokKart WHERE Kod = 'S9001'", "Aciklama"),
              "Kuzu Ciğer 'Özel' Kesim");
}

// Byte equality rules out anything that varies between runs, such as the current time or an
// unseeded random value. The first file has already been opened by the session, so that opening
// must not alter it either.
TEST_F(DemoDatabaseTest, SameScaleWritesTheSameFile) {
    const QString again = QDir(folder_.path()).filePath("QZ_AGAIN.sqlite");
    demo::WriteDemoDatabase(again.toStdString(), demo::Scale::Demo);
    QFile first(QDir(folder_.path()).filePath("QZ_ADMIN.sqlite"));
    QFile second(again);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole database files.
    EXPECT_TRUE(first.readAll() == second.readAll());
}

}  // namespace
}  // namespace qz::test
