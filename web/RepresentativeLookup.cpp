/*
 * Answers /user by looking up the code in the query field ara and writing Kod and Parola for each
 * row. The handler only fills a ListingQuery; RunListing gets it together with the context and the
 * response. The two callbacks share one local string, so afterOpen has to run before the first
 * addRow, or Parola would be written empty.
 */
#include "db/Query.h"
#include "http/TWebRequest.h"
#include "log/LogSink.h"
#include "web/Listing.h"
#include "web/ListingStatements.h"
#include "web/PasswordDigest.h"
#include "web/ReplyDocument.h"
#include "web/ServiceContext.h"
#include "web/TWebModule1.h"

namespace qz {

void TWebModule1::WebModule1UserAction(ServiceContext& context, const TWebRequest& request,
                                       TWebResponse& response, bool&) {
    if (!CheckFieldCount(request, response, 1)) {
        return;
    }
    const QString term = request.QueryFields().value(u"ara");
    context.log().AppendLogLine(QStringLiteral("?user:ara=") + term);

    // One password text per request, from the first row, under the MD5 option as it is now.
    std::string password;
    ListingQuery listing;
    listing.tableName = "User";
    listing.statement = kRepresentativeStatement;
    listing.parameter = kCodeParameter;
    listing.value = term.toStdString();
    // Both callbacks hold password by reference, so neither may be kept beyond this call.
    listing.afterOpen = [&password, &context](db::Query& query) {
        const QString stored = query.fieldByName("Parola").asWideString();
        password = context.md5Option() ? PasswordDigest(stored) : stored.toStdString();
    };
    listing.addRow = [&password](db::Query& query, ReplyDocument& row) {
        row.addPair("Kod", query.fieldByName("Kod").asString());
        row.addPair("Parola", password);
    };
    RunListing(context, response, listing);
}

}  // namespace qz
