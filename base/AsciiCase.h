#pragma once

#include <QStringView>

#include <string_view>

namespace qz {

// Names that the protocols and the profile functions compare "without regard to case" compare
// only the ASCII letters that way: a Turkish dotted or dotless i never equals a Latin one, and the
// result never depends on the locale.
constexpr char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char16_t AsciiLower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b);
bool EqualsAsciiNoCase(QStringView a, QStringView b);

}  // namespace qz
