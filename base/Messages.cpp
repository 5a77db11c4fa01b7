/*
 * Builds the shared errors and returns them by value; nothing is thrown until the caller does so.
 */
#include "base/Messages.h"

namespace qz {

Exception NotAnIntegerError(const QString& text) {
    // A percent sign in the text survives: "5%%" is quoted as '5%%', because FormatMessage only
    // interprets the pattern.
    return Exception(kConvertError,
                     FormatMessage(QStringLiteral("'%s' is not a valid integer value"), {text}));
}

Exception NotAFloatError(const QString& text) {
    return Exception(
        kConvertError,
        FormatMessage(QStringLiteral("'%s' is not a valid floating point value"), {text}));
}

Exception NoMappingError() {
    return Exception(
        kEncodingError,
        QStringLiteral(
            "No mapping for the Unicode character exists in the target multi-byte code page"));
}

}  // namespace qz
