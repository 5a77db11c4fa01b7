#pragma once

#include "http/QueryFieldList.h"

#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qz {

// One header line as read: name and value, blanks around the value removed.
struct HeaderLine {
    std::string name;
    std::string value;
};

// The request as the handlers and the dispatch see it. Texts that came off the wire are UTF-8
// in which every byte from 0x80 upward already stands as U+FFFD.
class TWebRequest {
  public:
    TWebRequest(std::string method, std::string version, std::string rawQuery, QString pathInfo,
                std::vector<HeaderLine> headers);

    const std::string& method() const { return method_; }  // upper case
    const std::string& version() const { return version_; }
    const std::string& rawQuery() const { return rawQuery_; }
    const QString& PathInfo() const { return pathInfo_; }
    const std::vector<HeaderLine>& headers() const { return headers_; }

    // The first header of that name (ASCII letters without regard to case), or nothing.
    const std::string* header(std::string_view name) const;
    // The Cookie header's value, empty when the request carries none.
    QString Cookie() const;

    // Built from the raw query on first use and kept for the rest of the request. Fails with the
    // decoding errors of QueryFieldList::parse, each time it is asked until it succeeds.
    const QueryFieldList& QueryFields() const;

  private:
    std::string method_;
    std::string version_;
    std::string rawQuery_;
    QString pathInfo_;
    std::vector<HeaderLine> headers_;
    mutable std::optional<QueryFieldList> queryFields_;
};

}  // namespace qz
