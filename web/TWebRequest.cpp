/*
 * Holds one request's parts and answers lookups on them. Header names are matched without regard
 * to ASCII case, and the query text is parsed only when first asked for.
 */
#include "web/TWebRequest.h"

namespace qz {

TWebRequest::TWebRequest(std::string method, std::string version, std::string rawQuery,
                         QString pathInfo, std::vector<HeaderLine> headers)
    : method_(std::move(method)),
      version_(std::move(version)),
      rawQuery_(std::move(rawQuery)),
      pathInfo_(std::move(pathInfo)),
      headers_(std::move(headers)) {}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

// With duplicate headers the first one wins. The pointer refers into headers_, so it is valid only
// as long as the request.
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

// The first call stores the parsed list without a lock, so two threads must not make it on the
// same request at once.
const QueryFieldList& TWebRequest::QueryFields() const {
    if (!queryFields_) {
        queryFields_ = QueryFieldList::parse(rawQuery_);
    }
    return *queryFields_;
}

}  // namespace qz
