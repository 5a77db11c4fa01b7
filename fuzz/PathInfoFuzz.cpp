// Decoding the request path. Any bytes written as "%XX" escapes decode to exactly those bytes read
// as UTF-8; and in a path as the request line delivers it (ASCII, U+FFFD for the bytes it could not
// carry), writing a character as its escape ("%XX" or "%u00XX") changes nothing.

#include "FuzzCheck.h"
#include "base/Utf8.h"
#include "http/PathInfo.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

namespace {

const char* const kHex[] = {"0123456789ABCDEF", "0123456789abcdef"};

std::string Escape(unsigned char byte, bool lower) {
    return {'%', kHex[lower][byte >> 4], kHex[lower][byte & 0x0F]};
}

void CheckEscapedBytes(FuzzedDataProvider& input) {
    const bool lower = input.ConsumeBool();
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    std::string raw;
    for (const char c : bytes) {
        raw += Escape(static_cast<unsigned char>(c), lower);
    }
    const QString decoded = qz::DecodePathInfo(raw);
    qz::fuzz::Check(decoded == QString::fromStdString(bytes), "escaped bytes decode to themselves",
                    raw);
}

void CheckEscapingChangesNothing(FuzzedDataProvider& input) {
    // The path as the request line gives it: no escapes of its own here.
    std::string path;
    std::string escaped;
    while (input.remaining_bytes() > 1) {
        const auto c = input.ConsumeIntegral<unsigned char>();
        const auto how = input.ConsumeIntegralInRange<int>(0, 3);
        if (c >= 0x80) {
            path += qz::kUtf8Replacement;
            escaped += qz::kUtf8Replacement;
        } else if (c == '%') {
            continue;
        } else if (c == '#' || c == '\\' || how == 0) {
            // The fragment mark and the backslash mean something only as themselves.
            path += static_cast<char>(c);
            escaped += static_cast<char>(c);
        } else {
            path += static_cast<char>(c);
            escaped += how == 1   ? Escape(c, false)
                       : how == 2 ? Escape(c, true)
                                  : "%u00" + Escape(c, false).substr(1);
        }
    }
    if (path == "*" || path.find("://") != std::string::npos) {
        return;  // these forms are read differently before any escape counts
    }
    const QString plain = qz::DecodePathInfo(path);
    qz::fuzz::Check(plain.isValidUtf16(), "the path is valid text", path);
    qz::fuzz::Check(plain == qz::DecodePathInfo(escaped),
                    "an escaped character decodes as the character", path + "\n" + escaped);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        CheckEscapedBytes(input);
    } else {
        CheckEscapingChangesNothing(input);
    }
    return 0;
}
