#pragma once

#include <QString>

#include <string>

namespace qz {

// The page of the default action: the request forms, and who ships the service.
const std::string& InfoPage();

// The page that replaces the content of a handler that failed. Message and path are HTML-escaped:
// both carry request text (a search term, an operand) that must not become markup.
std::string InternalErrorPage(const QString& message, const QString& pathInfo);

// &, <, > and " as entities; everything else unchanged.
QString HtmlEscaped(const QString& text);

inline constexpr const char* kPoolLimitMessage =
    "Maximum number of concurrent connections exceeded.  Please try again later";

// The reply text of a listing whose query fields are not the count it needs.
inline constexpr const char* kParameterError = "Parametre Hata";

}  // namespace qz
