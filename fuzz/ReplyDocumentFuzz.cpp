// The reply document: rows of any texts and pictures are written, and what comes out is strict
// JSON (read back here by a reader of its own that accepts nothing else) of exactly the table,
// rows, names and values given: texts as they were (made valid UTF-8 first, as the writer does),
// pictures as Base64 that decodes to their bytes. No "<", ">", "&" or control character is ever
// written as itself.

#include "FuzzCheck.h"
#include "base/Utf8.h"
#include "web/ReplyDocument.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Row = std::vector<std::pair<std::string, std::string>>;

// The same text with each ill-formed stretch as U+FFFD, by the Unicode practice.
std::string ValidUtf8(std::string_view bytes) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const qz::Utf8Step step = qz::NextUtf8Step(p, end);
        if (step.valid) {
            out.append(reinterpret_cast<const char*>(p), step.length);
        } else {
            out += qz::kUtf8Replacement;
        }
        p += step.length;
    }
    return out;
}

// A reader of RFC 8259 JSON for the one shape a document has, without any whitespace.
class StrictReader {
  public:
    explicit StrictReader(std::string_view text) : text_(text) {}

    // {"table":[{"name":"value",...},...]}
    std::optional<std::pair<std::string, std::vector<Row>>> document() {
        std::pair<std::string, std::vector<Row>> doc;
        if (!take('{') || !string(doc.first) || !take(':') || !take('[')) {
            return std::nullopt;
        }
        if (!take(']')) {
            do {
                Row row;
                if (!take('{')) {
                    return std::nullopt;
                }
                if (!take('}')) {
                    do {
                        std::pair<std::string, std::string> pair;
                        if (!string(pair.first) || !take(':') || !string(pair.second)) {
                            return std::nullopt;
                        }
                        row.push_back(std::move(pair));
                    } while (take(','));
                    if (!take('}')) {
                        return std::nullopt;
                    }
                }
                doc.second.push_back(std::move(row));
            } while (take(','));
            if (!take(']')) {
                return std::nullopt;
            }
        }
        if (!take('}') || at_ != text_.size()) {
            return std::nullopt;
        }
        return doc;
    }

  private:
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    static int Hex(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        return -1;
    }

    bool string(std::string& out) {
        if (!take('"')) {
            return false;
        }
        while (at_ < text_.size()) {
            const auto c = static_cast<unsigned char>(text_[at_++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false;  // a control character must be escaped
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (at_ >= text_.size()) {
                return false;
            }
            const char e = text_[at_++];
            static const std::string_view kShort = "\"\\/bfnrt";
            static const std::string_view kMeaning = "\"\\/\b\f\n\r\t";
            if (const std::size_t k = kShort.find(e); k != std::string_view::npos) {
                out += kMeaning[k];
                continue;
            }
            if (e != 'u' || at_ + 4 > text_.size()) {
                return false;
            }
            int code = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = Hex(text_[at_++]);
                if (digit < 0) {
                    return false;
                }
                code = code * 16 + digit;
            }
            // The writer escapes nothing beyond ASCII, so no surrogate pair can come.
            if (code >= 0x80) {
                return false;
            }
            out += static_cast<char>(code);
        }
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string table = input.ConsumeRandomLengthString(16);
    qz::ReplyDocument doc(table);
    std::vector<Row> rows;
    // Per row and pair: the raw bytes of a Base64 pair, nothing for a text.
    std::vector<std::vector<std::optional<std::string>>> pictures;
    const int count = input.ConsumeIntegralInRange<int>(0, 8);
    for (int r = 0; r < count; ++r) {
        doc.beginRow();
        Row row;
        std::vector<std::optional<std::string>> rowPictures;
        const int pairs = input.ConsumeIntegralInRange<int>(0, 6);
        for (int p = 0; p < pairs; ++p) {
            const std::string name = input.ConsumeRandomLengthString(8);
            const std::string value = input.ConsumeRandomLengthString(64);
            if (input.ConsumeIntegralInRange<int>(0, 3) == 0) {
                doc.addBase64Pair(name, value);
                row.emplace_back(ValidUtf8(name), std::string());
                rowPictures.push_back(value);
            } else {
                doc.addPair(name, value);
                row.emplace_back(ValidUtf8(name), ValidUtf8(value));
                rowPictures.emplace_back();
            }
        }
        // Now and then a row that stops midway: it is not part of the document.
        if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
            continue;
        }
        doc.endRow();
        rows.push_back(std::move(row));
        pictures.push_back(std::move(rowPictures));
    }
    const std::string text = doc.finish();

    for (const char c : text) {
        qz::fuzz::Check(c != '<' && c != '>' && c != '&' && static_cast<unsigned char>(c) >= 0x20,
                        "no markup or control character is written as itself", text);
    }
    qz::fuzz::Check(qz::IsValidUtf8(text), "the document is valid UTF-8", text);
    StrictReader reader(text);
    auto read = reader.document();
    qz::fuzz::Check(read.has_value(), "the document is strict JSON", text);
    qz::fuzz::Check(read->first == ValidUtf8(table), "the table name reads back", text);
    qz::fuzz::Check(read->second.size() == rows.size(), "every finished row and no other", text);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        qz::fuzz::Check(read->second[r].size() == rows[r].size(), "every pair of a row", text);
        for (std::size_t p = 0; p < rows[r].size(); ++p) {
            const auto& [name, value] = read->second[r][p];
            qz::fuzz::Check(name == rows[r][p].first, "a name reads back", text);
            if (const std::optional<std::string>& bytes = pictures[r][p]) {
                const auto decoded = QByteArray::fromBase64Encoding(
                    QByteArray::fromStdString(value), QByteArray::AbortOnBase64DecodingErrors);
                qz::fuzz::Check(
                    value.size() % 4 == 0 && decoded && decoded.decoded.toStdString() == *bytes,
                    "a picture is Base64 of its bytes", value);
            } else {
                qz::fuzz::Check(value == rows[r][p].second, "a text value reads back", text);
            }
        }
    }
    return 0;
}
