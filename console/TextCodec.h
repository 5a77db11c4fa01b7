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

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(QByteArrayView bytes);

// A BOM means UTF-8; otherwise UTF-8 only when the bytes are valid UTF-8 and not all ASCII, since
// a pure ASCII file may as well be the ERP's Windows-1254 and is written back that way.
TextEncoding DetectTextEncoding(QByteArrayView bytes);

// Every byte has its own character (the code page's unassigned bytes become the C1 control of the
// same value), so decoding and encoding again gives back the same bytes.
QString DecodeWindows1254(QByteArrayView bytes);
// Characters the code page cannot carry become "?", one for each character (not each UTF-16 unit).
QByteArray EncodeWindows1254(QStringView text);

// The BOM is neither expected nor produced here: callers handle it around the text.
QString DecodeText(QByteArrayView bytes, TextEncoding encoding);
QByteArray EncodeText(QStringView text, TextEncoding encoding);

}  // namespace qz
