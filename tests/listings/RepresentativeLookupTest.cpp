// /user against every engine: the stored password, or its MD5 digest under the MD5 option.

#include "ListingTest.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace qz::test {
namespace {

std::string Users(std::initializer_list<std::pair<const char*, std::string>> rows) {
    std::vector<Pairs> pairs;
    for (const auto& [kod, parola] : rows) {
        pairs.push_back({{"Kod", kod}, {"Parola", parola}});
    }
    return Document("User", pairs);
}

std::string Md5Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper().toStdString();
}

using RepresentativeLookupTest = ListingTest;

TEST_P(RepresentativeLookupTest, TheStoredPasswordWithTheOptionOff) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"ara=P01", Users({{"P01", "1234"}})},
        {"ara=P03", Users({{"P03", "Şifre1"}})},
        {"ara=P04", Users({{"P04", ""}})},
        // Both rows of the code, in Id order, each with the first one's password.
        {"ara=P02", Users({{"P02", "gizli"}, {"P02", "gizli"}})},
        // An equality test: "%" and "_" are the characters themselves.
        {"ara=P%25", Users({{"P%", "yuzde"}})},
        {"ara=P_", Users({})},
        {"ara=P0%25", Users({})},
        {"ara=NONE", Users({})},
        {"x=1", Users({})},
    };
    for (const auto& [query, body] : cases) {
        SCOPED_TRACE(query);
        EXPECT_TRUE(IsReply(get(std::string("/user?") + query), body));
    }
}

TEST_P(RepresentativeLookupTest, TheDigestWithTheOptionOn) {
    settings_.setMd5(true);
    const std::string turkish = Md5Hex("?ifre1");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"ara=P01", Users({{"P01", "81DC9BDB52D04DC20036DBD8313ED055"}})},
        {"ara=P04", Users({{"P04", "D41D8CD98F00B204E9800998ECF8427E"}})},
        {"ara=P02", Users({{"P02", Md5Hex("gizli")}, {"P02", Md5Hex("gizli")}})},
        // Each Turkish letter is hashed as "?": Şifre1 and Ğifre1 give one digest.
        {"ara=P03", Users({{"P03", turkish}})},
        {"ara=P07", Users({{"P07", turkish}})},
        {"ara=NONE", Users({})},
    };
    for (const auto& [query, body] : cases) {
        SCOPED_TRACE(query);
        EXPECT_TRUE(IsReply(get(std::string("/user?") + query), body));
    }
    EXPECT_NE(turkish, Md5Hex(QByteArray("Şifre1")));
}

TEST_P(RepresentativeLookupTest, SwitchingTheOptionChangesTheNextReplyOnly) {
    const RawReply before = get("/user?ara=P01");
    settings_.setMd5(true);
    const RawReply on = get("/user?ara=P01");
    settings_.setMd5(false);
    const RawReply after = get("/user?ara=P01");
    EXPECT_TRUE(IsReply(before, Users({{"P01", "1234"}})));
    EXPECT_TRUE(IsReply(on, Users({{"P01", "81DC9BDB52D04DC20036DBD8313ED055"}})));
    EXPECT_TRUE(IsReply(after, Users({{"P01", "1234"}})));
}

QZ_INSTANTIATE_FOR_EVERY_PEER(RepresentativeLookupTest);

}  // namespace
}  // namespace qz::test
