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

// Accounts whose title matches, with the balance worked out from the transactions (NULL
// without any). The account card's own stored balance is never read.
constexpr std::string_view kCustomerStatement =
    "SELECT C.Kod, C.Unvan, C.Gsm, "
    "(SELECT SUM(COALESCE(I.Borc, 0)) - SUM(COALESCE(I.Alacak, 0)) FROM CariIslem I "
    "WHERE I.CariKod = C.Kod) AS Bakiye "
    "FROM CariKart C WHERE C.Unvan LIKE :pattern ORDER BY C.Unvan";

}  // namespace

void TWebModule1::WebModule1CariAction(ServiceContext& context, const TWebRequest& request,
                                       TWebResponse& response, bool&) {
    if (!CheckFieldCount(request, response, 1)) {
        return;
    }
    const QString term = request.QueryFields().value(u"ara");
    context.log().AppendLogLine(QStringLiteral("?cari:ara=") + term);

    ListingQuery listing;
    listing.tableName = "CariKart";
    listing.statement = kCustomerStatement;
    listing.parameter = "pattern";
    listing.value = ContainsPattern(term);
    listing.addRow = [](db::Query& query, ReplyDocument& row) {
        row.addPair("Kod", query.fieldByName("Kod").asString());
        row.addPair("Unvan", query.fieldByName("Unvan").asString());
        row.addPair("Gsm", query.fieldByName("Gsm").asString());
        row.addPair("Bakiye", GeneralNumberText(query.fieldByName("Bakiye").asFloat()));
    };
    RunListing(context, response, listing);
}

}  // namespace qz
