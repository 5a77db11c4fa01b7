#pragma once

#include <QString>

#include <string>

namespace qz {

// The MD5 form of a stored password: the digest of its UTF-16 units taken as 7-bit bytes (a
// unit from 128 upward counts as "?"), in 32 uppercase hexadecimal digits.
std::string PasswordDigest(const QString& password);

}  // namespace qz
