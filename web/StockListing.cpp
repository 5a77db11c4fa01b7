#include "base/NumberText.h"
#include "db/Query.h"
#include "http/TWebRequest.h"
#include "log/LogSink.h"
#include "web/Listing.h"
#include "web/ReplyDocument.h"
#include "web/ServiceContext.h"
#include "web/TWebModule1.h"

namespace qz {

namespace {

// Cards whose code or description matches the pattern, with the stock worked out from the
// movement lines (NULL without any) and the picture's bytes; Base64 is made here, not by the
// server, so the one statement runs on every engine. A card without description comes first,
// as SQL Server sorts NULL; PostgreSQL would put it last.
constexpr std::string_view kStockStatement =
    "SELECT K.Kod, K.Aciklama, K.Fiyat1, K.Birim, K.Kdv, K.Resim, "
    "(SELECT SUM(COALESCE(L.Giren, 0)) - SUM(COALESCE(L.Cikan, 0)) FROM StokKal L "
    "WHERE L.Skodu = K.Kod) AS Mik "
    "FROM StokKart K WHERE K.Kod LIKE :pattern OR K.Aciklama LIKE :pattern "
    "ORDER BY CASE WHEN K.Aciklama IS NULL THEN 0 ELSE 1 END, K.Aciklama";

}  // namespace

void TWebModule1::WebModule1QueryAction(ServiceContext& context, const TWebRequest& request,
                                        TWebResponse& response, bool&) {
    if (!CheckFieldCount(request, response, 1)) {
        return;
    }
    const QString term = request.QueryFields().value(u"ara");
    context.log().AppendLogLine(QStringLiteral("?stok:ara=") + term);
    context.log().AppendLogLine(QStringLiteral("çerez=") + request.Cookie());

    ListingQuery listing;
    listing.tableName = "StokKart";
    listing.statement = kStockStatement;
    listing.parameter = "pattern";
    listing.value = ContainsPattern(term);
    listing.addRow = [](db::Query& query, ReplyDocument& row) {
        row.addPair("Kod", query.fieldByName("Kod").asString());
        row.addPair("Aciklama", query.fieldByName("Aciklama").asString());
        row.addPair("Fiyat1",
                    MaskNumberText(NumberMask::TwoDecimals, query.fieldByName("Fiyat1").asFloat()));
        row.addPair("Miktar", MaskNumberText(NumberMask::UpToThreeDecimals,
                                             query.fieldByName("Mik").asFloat()));
        row.addPair("Birim", query.fieldByName("Birim").asString());
        row.addPair("Kdv", IntegerText(query.fieldByName("Kdv").asInteger()));
        row.addBase64Pair("Resim", query.fieldByName("Resim").asBytes());
    };
    RunListing(context, response, listing);
}

}  // namespace qz
