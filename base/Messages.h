#pragma once

#include "base/Exception.h"

#include <QString>

namespace qz {

// The failures that several rooms raise, with the system's own texts.

// EConvertError "'<text>' is not a valid integer value".
Exception NotAnIntegerError(const QString& text);
// EConvertError "'<text>' is not a valid floating point value".
Exception NotAFloatError(const QString& text);
// EEncodingError for bytes that are no text in their character set.
Exception NoMappingError();

}  // namespace qz
