/*
 * Reads and saves the account's decimal separator, sets the new one, and writes the old one back
 * at destruction. The header's lock_ member comes first, so it is taken before the read and let go
 * after the restore.
 */
#include "support/UserDecimalSeparator.h"

#ifdef _WIN32
#include "base/WindowsApi.h"
#endif

namespace qz::test {

#ifdef _WIN32

namespace {

QString CurrentSeparator() {
    wchar_t buffer[8] = {};
    const int length = ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buffer, 8);
    // The length counts the closing null: "," gives 2, so one character is kept; 0 means failure.
    return length > 1 ? QString::fromWCharArray(buffer, length - 1) : QString();
}

bool SetSeparator(const QString& separator) {
    const std::wstring text = separator.toStdWString();
    return ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text.c_str()) != 0;
}

}  // namespace

UserDecimalSeparator::UserDecimalSeparator(const QString& separator)
    : previous_(CurrentSeparator()) {
    changed_ = SetSeparator(separator);
}

UserDecimalSeparator::~UserDecimalSeparator() {
    if (changed_ && !previous_.isEmpty()) {
        SetSeparator(previous_);
    }
}

#else

UserDecimalSeparator::UserDecimalSeparator(const QString&) {}
UserDecimalSeparator::~UserDecimalSeparator() = default;

#endif

}  // namespace qz::test
