#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace qz {

// How the bytes of a text file shared with the ERP's programs are turned into text and back.
enum class TextEncoding {
    Windows1254,  // what the ERP's Windows programs write; also used for pure ASCII files
    Utf8,
    Utf8WithBom,
};

inline constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// A BOM means UTF-8; otherwise UTF-8 only when the bytes are valid UTF-8 and not all ASCII, since
// a pure ASCII file may as well be the ERP's Windows-1254 and is written back that way.
TextEncoding DetectTextEncoding(QByteArrayView bytes);

// Windows-1254 as DecodeWindows1254 and EncodeWindows1254 read and write it; UTF-8 as it stands.
// The BOM is neither expected nor produced here: callers handle it around the text.
QString DecodeText(QByteArrayView bytes, TextEncoding encoding);
QByteArray EncodeText(QStringView text, TextEncoding encoding);

}  // namespace qz
