#pragma once

#include "base/Exception.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace qz::db {

// One record of what an ODBC driver said of a failure, beside its message.
struct OdbcDiagnostic {
    QString sqlState;             // five characters: "42S02", "08S01"
    std::int32_t nativeCode = 0;  // the server's or the driver's own error number
};

// A failure of the database layer, with what the engine said beside its message: the SQLSTATE and
// native code of every ODBC error record (its warnings, when it gave nothing else), or SQLite's
// extended result code. The layer's own failures (a missing field, a company code that is no
// file name) carry neither.
class DatabaseError : public Exception {
  public:
    DatabaseError(std::string className, QString message);
    // An ODBC driver's failure; `connectionDead`: the driver reports the connection dead.
    DatabaseError(std::string className, QString message, std::vector<OdbcDiagnostic> records,
                  bool connectionDead);
    // A failure of the embedded engine, with its extended result code.
    DatabaseError(std::string className, QString message, int sqliteCode);

    const std::vector<OdbcDiagnostic>& odbcRecords() const noexcept { return records_; }
    // The first ODBC record's SQLSTATE and native code; empty and 0 for other failures.
    QString sqlState() const;
    std::int32_t nativeCode() const noexcept;
    // SQLite's extended result code (SQLITE_CANTOPEN, SQLITE_READONLY_DBMOVED, ...); 0 for other
    // failures.
    int sqliteCode() const noexcept { return sqliteCode_; }

    // Whether the connection is of no further use (the server went away, the network broke): the
    // connection closes itself then, so that the next request opens it again. ODBC failures whose
    // driver reports the connection dead, or with a record of IsLinkLost; an embedded database has
    // no link to lose.
    bool linkLost() const noexcept;

  private:
    std::vector<OdbcDiagnostic> records_;
    bool connectionDead_ = false;
    int sqliteCode_ = 0;
};

// The lost-link rule of one ODBC record: the connection exception class 08 (but 08004, which a
// USE of a database that does not exist or may not be used gives after the login), a connection
// time-out (HYT01), and the server shutting down (57P01, 57P02, 57P03).
bool IsLinkLost(const OdbcDiagnostic& record);

}  // namespace qz::db
