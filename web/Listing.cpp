/*
 * Carries a listing from its search term to the reply. The term becomes a LIKE pattern, the field
 * count decides whether the listing runs, and RunListing then holds one database session while it
 * opens the statement and turns each row into a row object.
 */
#include "web/Listing.h"

#include "db/Database.h"
#include "http/TWebRequest.h"
#include "http/TWebResponse.h"
#include "web/Pages.h"
#include "web/ReplyDocument.h"
#include "web/ServiceContext.h"

namespace qz {

std::string ContainsPattern(const QString& term) {
    const QByteArray utf8 = term.toUtf8();
    std::string pattern;
    pattern.reserve(static_cast<std::size_t>(utf8.size()) + 2);
    // An empty term gives "%%", which matches any text that is not NULL.
    pattern += '%';
    pattern.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    pattern += '%';
    return pattern;
}

bool CheckFieldCount(const TWebRequest& request, TWebResponse& response, int count) {
    if (request.QueryFields().count() == count) {
        return true;
    }
    response.setContent(std::string(kParameterError));
    return false;
}

void RunListing(ServiceContext& context, TWebResponse& response, const ListingQuery& listing) {
    auto session = context.database().lock();
    db::Query& query = session.query();
    query.setSql(std::string(listing.statement));
    query.bindText(listing.parameter, listing.value);
    query.open();
    // afterOpen may be left empty; addRow is called unchecked and must be set.
    if (listing.afterOpen) {
        listing.afterOpen(query);
    }

    ReplyDocument document(listing.tableName);
    try {
        while (!query.eof()) {
            document.beginRow();
            listing.addRow(query, document);
            document.endRow();
            query.next();
        }
    } catch (...) {
        response.setContent(document.finish());
        // Rows the failure left unread must not stay pending on the server until the next
        // request.
        try {
            // A failure to close is swallowed so that the rethrow below passes on the original
            // one.
            query.close();
        } catch (...) {
        }
        throw;
    }
    response.setContent(document.finish());
}

}  // namespace qz
