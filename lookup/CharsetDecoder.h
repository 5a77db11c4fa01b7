#pragma once

#include <QByteArray>
#include <QString>

namespace qz {

// The value of the "charset" parameter of a Content-Type header value, unquoted and as written;
// empty when the header names none.
QByteArray ContentTypeCharset(const QByteArray& contentType);

// Turns the bytes of a reply body into text. An empty charset means UTF-8. The Turkish and
// western single-byte sets have tables of their own, so they decode the same on every platform;
// other names go to Qt's converters where the platform knows them. Throws qz::Exception
// (EEncodingError) for a charset nobody knows and for bytes that are not valid in theirs.
QString DecodeCharset(const QByteArray& charset, const QByteArray& bytes);

}  // namespace qz
