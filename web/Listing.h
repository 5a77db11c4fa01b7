#pragma once

#include <QString>

#include <functional>
#include <string>
#include <string_view>

namespace qz {

class ReplyDocument;
class ServiceContext;
class TWebRequest;
class TWebResponse;
namespace db {
class Query;
}

// How a listing reads: its statement with one bound text, what it checks right after opening,
// and how one row becomes a row object.
struct ListingQuery {
    std::string_view tableName;
    std::string_view statement;
    std::string_view parameter;
    std::string value;
    // Runs right after the statement opened, before the document exists; may throw.
    std::function<void(db::Query&)> afterOpen;
    // Adds the row's pairs to the open row object.
    std::function<void(db::Query&, ReplyDocument&)> addRow;
};

// The LIKE pattern of a search term: the term anywhere in the text.
std::string ContainsPattern(const QString& term);

// The count of query fields a listing needs; when it differs, the reply is the parameter error
// text and the listing does nothing else. True when the listing goes on.
bool CheckFieldCount(const TWebRequest& request, TWebResponse& response, int count);

// Runs a listing under the query lock. A failure while opening passes on with no document; a
// failure while the rows are read still makes the document built so far the reply content
// before it passes on. The lock is released in every case.
void RunListing(ServiceContext& context, TWebResponse& response, const ListingQuery& listing);

}  // namespace qz
