// The query fields. Fields of any text, written the way clients write them (each byte as an
// escape, letters and digits as they are, a blank as "+", a percent sign as "%%" or "%25"),
// joined with "&", read back as exactly those fields. Any other query either reads or fails with
// one of the three decoding errors, and nothing else.

#include "FuzzCheck.h"
#include "base/Exception.h"
#include "http/QueryFieldList.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <string>

namespace {

std::string Encode(const std::string& text, FuzzedDataProvider& input) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '=' || c == '-' || c == '.';
        if (plain && input.ConsumeBool()) {
            out += ch;
        } else if (c == ' ' && input.ConsumeBool()) {
            out += '+';
        } else if (c == '%' && input.ConsumeBool()) {
            out += "%%";
        } else {
            out += {'%', kHex[c >> 4], kHex[c & 0x0F]};
        }
    }
    return out;
}

void CheckRoundTrip(FuzzedDataProvider& input) {
    QStringList fields;
    std::string query;
    const int count = input.ConsumeIntegralInRange<int>(1, 6);
    for (int i = 0; i < count; ++i) {
        // Any text: the bytes made valid UTF-8 first, as a client's text is.
        const QString field = QString::fromUtf8(input.ConsumeRandomLengthString(40));
        fields.append(field);
        if (i > 0) {
            query += '&';
        }
        query += Encode(field.toStdString(), input);
    }
    // A last empty field leaves only a trailing "&", which ends the query without a field.
    if (fields.last().isEmpty()) {
        fields.removeLast();
    }
    const qz::QueryFieldList read = qz::QueryFieldList::parse(query);
    qz::fuzz::Check(read.fields() == fields, "encoded fields read back as themselves",
                    query + "\nread: " + read.fields().join(u'|').toStdString() +
                        "\nwritten: " + fields.join(u'|').toStdString());
}

void CheckAnyQuery(FuzzedDataProvider& input) {
    const std::string raw = input.ConsumeRemainingBytesAsString();
    try {
        const qz::QueryFieldList read = qz::QueryFieldList::parse(raw);
        for (const QString& field : read.fields()) {
            qz::fuzz::Check(field.isValidUtf16(), "a field is valid text", raw);
        }
    } catch (const qz::Exception& e) {
        const QString& m = e.message();
        const bool known = m.startsWith(QStringLiteral("Invalid URL encoded character (")) ||
                           m.startsWith(QStringLiteral(
                               "Error decoding URL style (%XX) encoded string at position ")) ||
                           m == QStringLiteral(
                                    "No mapping for the Unicode character exists in the target "
                                    "multi-byte code page");
        qz::fuzz::Check(known, "a query fails only with a decoding error", m.toStdString());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        CheckRoundTrip(input);
    } else {
        CheckAnyQuery(input);
    }
    return 0;
}
