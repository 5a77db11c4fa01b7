// /stok against every engine: the exact reply bytes for the fixture's stock cards.

#include "ListingTest.h"

#include "base/DecimalSeparator.h"

#include <QByteArray>

namespace qz::test {
namespace {

Pairs Card(const char* kod, const char* aciklama, const char* fiyat1, const char* miktar,
           const char* birim, const char* kdv, std::string resim = std::string()) {
    return {
        {"Kod", kod},     {"Aciklama", aciklama}, {"Fiyat1", fiyat1},         {"Miktar", miktar},
        {"Birim", birim}, {"Kdv", kdv},           {"Resim", std::move(resim)}};
}

std::string Base64(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

// The cards as listed with a comma as the decimal separator, in description order (a NULL
// description first, then byte order: the fixture databases compare bytes).
const Pairs kS004 = Card("S004", "", "99,90", "0", "ADET", "20");
const Pairs kS005 = Card("S005", R"(%100 Pamuk \"Lüks\" Havlu)", "1,00", "-6", "ADET", "10");
const Pairs kKalem01 = Card("KALEM01", "Defter 100 Yaprak", "45,00", "3,125", "ADET", "20");
const Pairs kKalem02 =
    Card("KALEM02", "KALEM Kutusu", "0,50", "0", "ADET", "20", kSmallPictureBase64);
const Pairs kS001 =
    Card("S001", "Kuzu Ciğer 'Özel' Kesim", "12,50", "7,5", "KG", "1", Base64(PictureBytes()));
const Pairs kS003 = Card("S003", "Numune Ürün", "0,00", "0", "", "0");
const Pairs kS002 = Card("S002", "Tükenmez KALEM", "2,25", "0", "KOLİ", "20");
const Pairs kZeytin = Card("", "Zeytin Kodsuz", "5,00", "0", "ADET", "20");
const Pairs kS006 = Card("S006", "Çiçek Balı ğüşıöç İĞÜŞÖÇ", "150,00", "2,5", "KG", "1");

const std::vector<Pairs> kEveryCard = {kS004, kS005, kKalem01, kKalem02, kS001,
                                       kS003, kS002, kZeytin,  kS006};

struct SearchCase {
    const char* query;  // as sent
    std::vector<Pairs> rows;
};

using StockListingTest = ListingTest;

TEST_P(StockListingTest, EverySearchGivesTheExactDocument) {
    const std::vector<SearchCase> cases = {
        // No term: every card with a code or a description, the card with neither never.
        {"ara=", kEveryCard},
        {"x=1", kEveryCard},
        {"ara=%25", kEveryCard},
        {"ara=zzz", {}},
        // By code and by description, each card once; KALEM02 matches both ways.
        {"ara=KALEM", {kKalem01, kKalem02, kS002}},
        {"ara=S00", {kS004, kS005, kS001, kS003, kS002, kS006}},
        {"ara=Kodsuz", {kZeytin}},
        // The term's own wildcards keep their meaning.
        {"ara=%25100", {kS005, kKalem01}},
        {"ara=K_LEM0", {kKalem01, kKalem02}},
        // Quotes stand for themselves.
        {"ara=%27%C3%96zel%27", {kS001}},
        {"ara=%22L%C3%BCks%22", {kS005}},
        // Turkish letters, percent-encoded as UTF-8, lower and upper case.
        {"ara=%C4%9F%C3%BC%C5%9F", {kS006}},
        {"ara=%C4%B0%C4%9E%C3%9C", {kS006}},
        {"ara=Ci%C4%9Fer", {kS001}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_TRUE(IsReply(get(std::string("/stok?") + c.query), Document("StokKart", c.rows)));
    }
}

TEST_P(StockListingTest, NothingFoundIsTheEmptyTableExactly) {
    EXPECT_TRUE(IsReply(get("/stok?ara=yokboyle"), "{\"StokKart\":[]}"));
}

// The number texts follow the decimal separator of the moment.
TEST_P(StockListingTest, APointSeparatorWritesPoints) {
    SetDecimalSeparator(".");
    const std::vector<Pairs> rows = {
        Card("S004", "", "99.90", "0", "ADET", "20"),
        Card("S005", R"(%100 Pamuk \"Lüks\" Havlu)", "1.00", "-6", "ADET", "10"),
        Card("S001", "Kuzu Ciğer 'Özel' Kesim", "12.50", "7.5", "KG", "1", Base64(PictureBytes())),
        Card("S003", "Numune Ürün", "0.00", "0", "", "0"),
        Card("S002", "Tükenmez KALEM", "2.25", "0", "KOLİ", "20"),
        Card("S006", "Çiçek Balı ğüşıöç İĞÜŞÖÇ", "150.00", "2.5", "KG", "1"),
    };
    EXPECT_TRUE(IsReply(get("/stok?ara=S00"), Document("StokKart", rows)));
    SetDecimalSeparator(",");
    EXPECT_TRUE(IsReply(get("/stok?ara=Defter"), Document("StokKart", {kKalem01})));
}

QZ_INSTANTIATE_FOR_EVERY_PEER(StockListingTest);

}  // namespace
}  // namespace qz::test
