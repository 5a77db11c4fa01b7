/*
 * Narrows the password to one byte per UTF-16 unit before hashing, so a character made of two
 * units contributes two question marks.
 */
#include "web/PasswordDigest.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace qz {

std::string PasswordDigest(const QString& password) {
    QByteArray bytes;
    bytes.reserve(password.size());
    for (const QChar unit : password) {
        bytes += unit.unicode() < 128 ? static_cast<char>(unit.unicode()) : '?';
    }
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper().toStdString();
}

}  // namespace qz
