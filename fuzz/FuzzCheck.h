#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace qz::fuzz {

// The property of a harness: when it does not hold, the input is a finding (libFuzzer keeps it
// as a crash artifact). The detail is printed with control characters escaped.
inline void Check(bool holds, const char* property, const std::string& detail = {}) {
    if (holds) {
        return;
    }
    std::string shown;
    for (const char c : detail) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n') || u == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            shown += {'\\', 'x', kHex[u >> 4], kHex[u & 0x0F]};
        } else {
            shown += c;
        }
    }
    std::fprintf(stderr, "property broken: %s\n%s\n", property, shown.c_str());
    std::abort();
}

}  // namespace qz::fuzz
