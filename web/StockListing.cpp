/*
 * Answers /stok with the stock rows that match the query field ara. The handler logs the term and
 * the cookie, describes the search in a ListingQuery and leaves the run to RunListing, whose row
 * callback copies the columns into the reply.
 */
#include "base/NumberText.h"
#include "db/Query.h"
#include "http/TWebRequest.h"
#include "log/LogSink.h"
#include "web/Listing.h"
#include "web/ListingStatements.h"
#include "web/ReplyDocument.h"
#include "web/ServiceContext.h"
#include "web/TWebModule1.h"

namespace qz {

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
    listing.parameter = kPatternParameter;
    listing.value = ContainsPattern(term);
    listing.addRow = [](db::Query& query, ReplyDocument& row) {
        row.addPair("Kod", query.fieldByName("Kod").asString());
        row.addPair("Aciklama", query.fieldByName("Aciklama").asString());
        // Numbers are turned into text here because the reply document holds string values only.
        row.addPair("Fiyat1",
                    MaskNumberText(NumberMask::TwoDecimals, query.fieldByName("Fiyat1").asFloat()));
        // The reply name differs from the column name, Mik; the other pairs use the same name for
        // both.
        row.addPair("Miktar", MaskNumberText(NumberMask::UpToThreeDecimals,
                                             query.fieldByName("Mik").asFloat()));
        row.addPair("Birim", query.fieldByName("Birim").asString());
        row.addPair("Kdv", IntegerText(query.fieldByName("Kdv").asInteger()));
        // Picture bytes need Base64: addPair would replace sequences that are not well-formed
        // UTF-8 with U+FFFD.
        row.addBase64Pair("Resim", query.fieldByName("Resim").asBytes());
    };
    RunListing(context, response, listing);
}

}  // namespace qz
