#pragma once

#include <QString>

namespace qz::test {

// Whether this Windows program runs under Wine (always false elsewhere).
bool UnderWine();

// A file path as a driver of the host system needs it. Under Wine the ODBC calls reach the
// host's unixODBC and its Linux drivers, which want the Unix path ("/tmp/x") instead of the
// Windows one ("C:/users/.../Temp/x"); everywhere else the path stays as it is.
QString HostPath(const QString& path);

}  // namespace qz::test
