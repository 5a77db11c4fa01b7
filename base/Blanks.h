#pragma once

#include <QStringView>

#include <string_view>

namespace qz {

// A blank is a space or a tab: what the request headers, the settings file and the drivers' number
// texts may carry around a value.
constexpr bool IsBlank(char32_t c) {
    return c == U' ' || c == U'\t';
}

// The text without the blanks at its two ends.
std::string_view TrimBlanks(std::string_view text);
QStringView TrimBlanks(QStringView text);

}  // namespace qz
