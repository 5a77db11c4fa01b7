/*
 * Holds one request as it was read and answers questions about it. Headers are searched on each
 * call, while the query is decoded on first use and then kept.
 */
#include "http/TWebRequest.h"

#include "base/AsciiCase.h"

namespace qz {

TWebRequest::TWebRequest(std::string method, std::string version, std::string rawQuery,
                         QString pathInfo, std::vector<HeaderLine> headers)
    : method_(std::move(method)),
      version_(std::move(version)),
      rawQuery_(std::move(rawQuery)),
      pathInfo_(std::move(pathInfo)),
      headers_(std::move(headers)) {}

// The first header of that name wins; the pointer leads into headers_ and is null when none
// matches.
const std::string* TWebRequest::header(std::string_view name) const {
    for (const HeaderLine& line : headers_) {
        if (EqualsAsciiNoCase(line.name, name)) {
            return &line.value;
        }
    }
    return nullptr;
}

QString TWebRequest::Cookie() const {
    const std::string* value = header("Cookie");
    return value ? QString::fromStdString(*value) : QString();
}

const QueryFieldList& TWebRequest::QueryFields() const {
    // If parse throws, nothing is stored, and the next call tries and fails again.
    if (!queryFields_) {
        queryFields_ = QueryFieldList::parse(rawQuery_);
    }
    return *queryFields_;
}

}  // namespace qz
