/*
 * Answers a customer search by describing it in a ListingQuery and leaving the locking, the
 * reading of rows and the reply to RunListing.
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

void TWebModule1::WebModule1CariAction(ServiceContext& context, const TWebRequest& request,
                                       TWebResponse& response, bool&) {
    // The count alone is tested, not the field's name; on a mismatch CheckFieldCount has already
    // set the reply.
    if (!CheckFieldCount(request, response, 1)) {
        return;
    }
    const QString term = request.QueryFields().value(u"ara");
    context.log().AppendLogLine(QStringLiteral("?cari:ara=") + term);

    ListingQuery listing;
    listing.tableName = "CariKart";
    listing.statement = kCustomerStatement;
    listing.parameter = kPatternParameter;
    listing.value = ContainsPattern(term);
    // RunListing calls this once per row, inside an open row object. The names read must match the
    // columns and the alias Bakiye in kCustomerStatement.
    listing.addRow = [](db::Query& query, ReplyDocument& row) {
        row.addPair("Kod", query.fieldByName("Kod").asString());
        row.addPair("Unvan", query.fieldByName("Unvan").asString());
        row.addPair("Gsm", query.fieldByName("Gsm").asString());
        row.addPair("Bakiye", GeneralNumberText(query.fieldByName("Bakiye").asFloat()));
    };
    RunListing(context, response, listing);
}

}  // namespace qz
