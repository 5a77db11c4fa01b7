/*
 * Whole-file writing and reading for tests, where a write that falls short throws but a file that
 * cannot be opened for reading just yields no bytes.
 */
#include "support/Files.h"

#include <QFile>

#include <stdexcept>

namespace qz::test {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

}  // namespace qz::test
