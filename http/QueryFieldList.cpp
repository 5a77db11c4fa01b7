/*
 * Turns a raw query into a list of decoded fields and looks values up in it. parse converts the
 * text, has CutPieces cut it and DecodePiece decode each piece. Cutting comes before decoding, so
 * an escaped "&" ("%26") stays inside its field. An error in one piece leaves parse by exception,
 * and the caller gets no list at all.
 */
#include "http/QueryFieldList.h"

#include "base/Exception.h"
#include "base/HexDigit.h"
#include "base/Messages.h"
#include "base/Utf8.h"

#include <string>
#include <vector>

namespace qz {
namespace {

bool IsLineBreak(QChar c) {
    return c == u'\r' || c == u'\n';
}

// The pieces of a raw query, cut at "&", CR and LF outside double-quoted stretches. A quote that
// opens a piece is left out together with its closing quote; a quoted stretch further in stays
// part of the piece, and the piece ends with its closing quote.
std::vector<QStringView> CutPieces(QStringView query) {
    std::vector<QStringView> pieces;
    const qsizetype n = query.size();
    qsizetype i = 0;
    while (true) {
        // Line breaks in front of a piece are skipped but "&" is not: "a&&b" gives "a", an empty
        // piece and "b", while a final "&" adds nothing.
        while (i < n && IsLineBreak(query[i])) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        qsizetype begin = i;
        qsizetype end = n;
        qsizetype next = n;
        if (query[i] == u'"') {
            begin = i + 1;
            const qsizetype close = query.indexOf(u'"', begin);
            // Without a closing quote the piece runs to the end of the query. With one, the next
            // piece starts right behind it, so an "&" standing there yields an empty piece.
            if (close >= 0) {
                end = close;
                next = close + 1;
            }
        } else {
            qsizetype j = i;
            while (j < n && query[j] != u'&' && !IsLineBreak(query[j]) && query[j] != u'"') {
                ++j;
            }
            if (j < n && query[j] == u'"') {
                // In a="x&y"&b=2 the first piece is a="x&y", quotes included, and the next starts
                // at b. An unclosed quote takes in the rest of the query.
                const qsizetype close = query.indexOf(u'"', j + 1);
                if (close >= 0) {
                    end = close + 1;
                    // The character after the closing quote goes with the piece's end.
                    next = close + 2;
                }
            } else {
                end = j;
                next = j + 1;
            }
        }
        pieces.push_back(query.sliced(begin, end - begin));
        if (end >= n) {
            break;
        }
        i = next;
    }
    return pieces;
}

// Percent-decodes one piece. Positions in the messages count characters from 0 within the piece.
QString DecodePiece(QStringView piece) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(piece.size()));
    const qsizetype n = piece.size();
    // Counted apart from i because a surrogate pair takes two places in the string but is one
    // character in the messages.
    int position = 0;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = piece[i];
        if (c == u'+') {
            bytes += ' ';
            ++i;
            ++position;
        } else if (c == u'%') {
            // A doubled percent sign stands for one and is done with here, so "%%41" gives "%41"
            // and not "A".
            if (i + 1 < n && piece[i + 1] == u'%') {
                bytes += '%';
                i += 2;
                position += 2;
                continue;
            }
            // Two characters must follow the sign. In "a%4" only one does, and the message gives
            // position 2, one past the sign's own position of 1.
            if (n - i - 1 < 2) {
                throw Exception(
                    kHttpError,
                    FormatMessage(
                        QStringLiteral(
                            "Error decoding URL style (%%XX) encoded string at position %d"),
                        {QString::number(position + 1)}));
            }
            const int high = HexDigitValue(piece[i + 1].unicode());
            const int low = HexDigitValue(piece[i + 2].unicode());
            if (high < 0 || low < 0) {
                throw Exception(
                    kConvertError,
                    FormatMessage(
                        QStringLiteral("Invalid URL encoded character (%s) at position %d"),
                        {piece.sliced(i, 3).toString(), QString::number(position + 1)}));
            }
            bytes += static_cast<char>(high * 16 + low);
            i += 3;
            position += 3;
        } else if (c.isHighSurrogate() && i + 1 < n && piece[i + 1].isLowSurrogate()) {
            AppendUtf8(bytes, QChar::surrogateToUcs4(c, piece[i + 1]));
            i += 2;
            ++position;
        } else {
            AppendUtf8(bytes, c.unicode());
            ++i;
            ++position;
        }
    }
    // The check waits for the whole piece because a single escape may be just part of a character:
    // "%C3" is valid only together with what follows it.
    if (!IsValidUtf8(bytes)) {
        throw NoMappingError();
    }
    return QString::fromStdString(bytes);
}

}  // namespace

QueryFieldList QueryFieldList::parse(std::string_view rawQuery) {
    QueryFieldList list;
    if (rawQuery.empty()) {
        return list;
    }
    // The pieces are views into this string, so it has to live until the last one is decoded.
    const QString query =
        QString::fromUtf8(rawQuery.data(), static_cast<qsizetype>(rawQuery.size()));
    for (const QStringView piece : CutPieces(query)) {
        list.fields_.append(DecodePiece(piece));
    }
    return list;
}

QString QueryFieldList::value(QStringView name) const {
    for (const QString& field : fields_) {
        // Fields are already decoded here, so an escaped "=" in a name separates like a plain one.
        const qsizetype equals = field.indexOf(u'=');
        if (equals < 0) {
            continue;
        }
        if (QStringView(field).first(equals).compare(name, Qt::CaseInsensitive) == 0) {
            return field.mid(equals + 1);
        }
    }
    return QString();
}

}  // namespace qz
