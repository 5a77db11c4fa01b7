#pragma once

#include <QString>

#include <string_view>

namespace qz {

// The decoded request path of a raw path (the target before its first "?"), as read off the
// request line: backslashes become "/", a fragment is dropped, percent escapes ("%XX" and
// "%uXXXX") are decoded and the bytes read as UTF-8. "*" stays "*"; of "scheme://host/path" only
// the path counts.
QString DecodePathInfo(std::string_view rawPath);

}  // namespace qz
