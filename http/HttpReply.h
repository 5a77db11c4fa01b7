#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace qz {

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::string HttpDate(std::time_t time);

const char* ReasonPhrase(int status);

// Status line and headers of a reply, in the one order clients see: Connection, Content-Type
// (only when set), Content-Length, Date; then the empty line. Always HTTP/1.1.
std::string ReplyHead(int status, const std::string& contentType, std::size_t contentLength,
                      std::time_t now);

}  // namespace qz
