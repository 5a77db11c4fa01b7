// /cari against every engine: the exact reply bytes for the fixture's customer accounts.

#include "ListingTest.h"

#include "base/DecimalSeparator.h"

namespace qz::test {
namespace {

Pairs Account(const char* kod, const char* unvan, const char* gsm, const char* bakiye) {
    return {{"Kod", kod}, {"Unvan", unvan}, {"Gsm", gsm}, {"Bakiye", bakiye}};
}

// In title order; every stored Bakiye column of the fixture holds something else.
const Pairs k001 = Account("120.001", "Akdeniz Gıda Ltd. Şti.", "0532 111 22 33", "749,75");
const Pairs k002 = Account("120.002", "Alacaklı Nakliyat A.Ş.", "", "-120,5");
const Pairs k005 = Account("120.005", "Ali'nin Bakkalı", "0533 444 55 66", "75,5");
const Pairs k003 = Account("120.003", "Hareketsiz Müşteri Ticaret", "0555 000 00 00", "0");
const Pairs k006 = Account("120.006", "Şükrü Öğüt Çiçekçilik", "0542 777 66 55", "0,3");

struct SearchCase {
    const char* query;
    std::vector<Pairs> rows;
};

using CustomerListingTest = ListingTest;

TEST_P(CustomerListingTest, EverySearchGivesTheExactDocument) {
    const std::vector<Pairs> every = {k001, k002, k005, k003, k006};
    const std::vector<SearchCase> cases = {
        // No term: every account with a title; 120.004 has none and is never listed.
        {"ara=", every},
        {"x=1", every},
        {"ara=%25", every},
        {"ara=G%C4%B1da", {k001}},
        // The title only, never the code or the mobile number.
        {"ara=120.", {}},
        {"ara=0544", {}},
        {"ara=%27nin", {k005}},
        {"ara=Ticaret", {k003}},
        {"ara=%C5%9E%C3%BCkr%C3%BC", {k006}},
        {"ara=A%25%C5%9E.", {k002}},
        {"ara=yokboyle", {}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_TRUE(IsReply(get(std::string("/cari?") + c.query), Document("CariKart", c.rows)));
    }
}

TEST_P(CustomerListingTest, NothingFoundIsTheEmptyTableExactly) {
    EXPECT_TRUE(IsReply(get("/cari?ara=120.001"), "{\"CariKart\":[]}"));
}

TEST_P(CustomerListingTest, APointSeparatorWritesPoints) {
    SetDecimalSeparator(".");
    EXPECT_TRUE(IsReply(
        get("/cari?ara=Al"),
        Document("CariKart", {Account("120.002", "Alacaklı Nakliyat A.Ş.", "", "-120.5"),
                              Account("120.005", "Ali'nin Bakkalı", "0533 444 55 66", "75.5")})));
}

QZ_INSTANTIATE_FOR_EVERY_PEER(CustomerListingTest);

}  // namespace
}  // namespace qz::test
