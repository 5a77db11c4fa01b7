// What the three listings share on every engine: the field count, the log lines, and the replies
// when the statement cannot run or a row cannot be read.

#include "ListingTest.h"

#include "base/Exception.h"
#include "http/TWebRequest.h"
#include "http/TWebResponse.h"
#include "web/TWebModule1.h"

namespace qz::test {
namespace {

using Handler = void (*)(ServiceContext&, const TWebRequest&, TWebResponse&, bool&);

// Runs a handler the way the dispatch does, but hands its failure back with the content it left.
struct DirectRun {
    std::string content;
    std::optional<Exception> failure;
};

DirectRun RunDirectly(Handler handler, ServiceContext& context, const char* path,
                      const char* query) {
    const TWebRequest request("GET", "HTTP/1.1", query, QString::fromLatin1(path), {});
    TWebResponse response;
    bool handled = true;
    DirectRun run;
    try {
        handler(context, request, response, handled);
    } catch (const Exception& error) {
        run.failure = error;
    }
    run.content = response.content();
    return run;
}

using ListingFailureTest = ListingTest;

TEST_P(ListingFailureTest, AFieldCountOtherThanOneIsTheParameterErrorWithoutALogLine) {
    for (const char* path : {"/stok", "/cari", "/user"}) {
        for (const char* query : {"", "?", "?ara=KALEM&y=1", "?ara=x&&", "?&ara=x"}) {
            SCOPED_TRACE(std::string(path) + query);
            EXPECT_TRUE(IsReply(get(path + std::string(query)), "Parametre Hata"));
        }
    }
    EXPECT_EQ(log_.lines(), QStringList());
}

TEST_P(ListingFailureTest, EachListingLogsItsTermAndTheCookie) {
    get("/stok?ara=KALEM", "Cookie: a=1; b=2\r\n");
    get("/stok?ara=%C4%9F%C3%BC%C5%9F");
    get("/cari?ara=G%C4%B1da");
    get("/stok?x=1");
    get("/user?ara=P01");
    get("/cari?ara=%27nin");
    get("/user?ara=P%25");
    const QStringList expected = {
        QStringLiteral("?stok:ara=KALEM"), QStringLiteral("çerez=a=1; b=2"),
        QStringLiteral("?stok:ara=ğüş"),   QStringLiteral("çerez="),
        QStringLiteral("?cari:ara=Gıda"),  QStringLiteral("?stok:ara="),
        QStringLiteral("çerez="),          QStringLiteral("?user:ara=P01"),
        QStringLiteral("?cari:ara='nin"),  QStringLiteral("?user:ara=P%"),
    };
    EXPECT_EQ(log_.lines(), expected);
}

// A statement that cannot run: the error page with the database's own message, no document,
// and the log lines stay.
TEST_P(ListingFailureTest, AMissingColumnGivesTheErrorPageWithTheDatabasesMessage) {
    ASSERT_NO_FATAL_FAILURE(startOn(kMissingColumnCompany));
    const DirectRun direct =
        RunDirectly(&TWebModule1::WebModule1QueryAction, *control_, "/stok", "ara=");
    ASSERT_TRUE(direct.failure.has_value()) << direct.content;
    EXPECT_EQ(direct.content, "") << "no document may be written";
    EXPECT_TRUE(direct.failure->message().contains(u"birim", Qt::CaseInsensitive))
        << direct.failure->what();

    const RawReply reply = get("/stok?ara=");
    EXPECT_TRUE(IsErrorPage(reply, direct.failure->message(), QStringLiteral("/stok")));
    EXPECT_EQ(reply.body().find("StokKart"), std::string::npos);
    EXPECT_EQ(log_.lines(), QStringList({QStringLiteral("?stok:ara="), QStringLiteral("çerez="),
                                         QStringLiteral("?stok:ara="), QStringLiteral("çerez=")}));
}

// A value that fails to read in the third row: the two rows before it are the content the handler
// leaves, and the client gets the error page instead.
TEST_P(ListingFailureTest, AFailureWhileTheRowsAreReadLeavesThePartialDocument) {
    ASSERT_NO_FATAL_FAILURE(startOn(kBadNumberCompany));
    const DirectRun direct =
        RunDirectly(&TWebModule1::WebModule1QueryAction, *control_, "/stok", "ara=");
    ASSERT_TRUE(direct.failure.has_value()) << direct.content;
    EXPECT_EQ(direct.failure->className(), kConvertError);
    EXPECT_EQ(direct.failure->message(), u"'yok' is not a valid integer value");
    const Pairs firstRow = {{"Kod", "H1"},
                            {"Aciklama", "Birinci"},
                            {"Fiyat1", "1,00"},
                            {"Miktar", "3"},
                            {"Birim", "ADET"},
                            {"Kdv", "10"},
                            {"Resim", kSmallPictureBase64}};
    const Pairs secondRow = {{"Kod", "H2"},   {"Aciklama", "İkinci"}, {"Fiyat1", "2,50"},
                             {"Miktar", "0"}, {"Birim", "KG"},        {"Kdv", "20"},
                             {"Resim", ""}};
    EXPECT_EQ(direct.content, Document("StokKart", {firstRow, secondRow}));

    EXPECT_TRUE(IsErrorPage(get("/stok?ara="), QStringLiteral("'yok' is not a valid integer value"),
                            QStringLiteral("/stok")));
    // The lock was released and the shared query serves the next request.
    EXPECT_TRUE(IsReply(get("/stok?ara=Birinci"), Document("StokKart", {firstRow})));
}

QZ_INSTANTIATE_FOR_EVERY_PEER(ListingFailureTest);

}  // namespace
}  // namespace qz::test
