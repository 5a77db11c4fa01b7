#pragma once

#include <QByteArray>
#include <QString>

namespace qz::test {

// Writes `bytes` to `path` as they stand, replacing what was there; throws std::runtime_error when
// the file cannot be written.
void WriteFile(const QString& path, const QByteArray& bytes);
// The bytes of the file at `path`; empty when there is none.
QByteArray ReadFile(const QString& path);

}  // namespace qz::test
