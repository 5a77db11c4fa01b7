#pragma once

// The ODBC headers, in the order Windows needs them: windows.h first.
#include "base/WindowsApi.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "db/DatabaseError.h"

#include <QString>
#include <QStringList>

#include <cstdint>

#include <string>
#include <vector>

namespace qz::db::odbc {

// ODBC's wide characters are UTF-16 code units on Windows and with unixODBC alike.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be a UTF-16 code unit");

inline std::u16string Wide(const QString& text) {
    return text.toStdU16String();
}
inline SQLWCHAR* WidePointer(std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(text.data());
}
inline QString FromWide(const SQLWCHAR* text, std::size_t length) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text),
                              static_cast<qsizetype>(length));
}

inline bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// An ODBC handle, freed with its owner.
class Handle {
  public:
    Handle() = default;
    Handle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
    ~Handle() { reset(); }
    Handle(Handle&& other) noexcept : type_(other.type_), handle_(other.handle_) {
        other.handle_ = SQL_NULL_HANDLE;
    }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            type_ = other.type_;
            handle_ = other.handle_;
            other.handle_ = SQL_NULL_HANDLE;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    SQLHANDLE get() const { return handle_; }
    SQLSMALLINT type() const { return type_; }
    explicit operator bool() const { return handle_ != SQL_NULL_HANDLE; }
    void reset() {
        if (handle_ != SQL_NULL_HANDLE) {
            SQLFreeHandle(type_, handle_);
            handle_ = SQL_NULL_HANDLE;
        }
    }

  private:
    SQLSMALLINT type_ = 0;
    SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

struct Diagnostic {
    QString state;
    std::int32_t native = 0;
    QString message;
};

std::vector<Diagnostic> ReadDiagnostics(SQLSMALLINT type, SQLHANDLE handle);

// A driver's message without the "[vendor][component]" labels that ODBC layers put before the
// server's own words.
QString WithoutComponentLabels(const QString& message);

// The text of an error: the messages of its records, warnings left out when errors are present.
QString DiagnosticText(const std::vector<Diagnostic>& diagnostics);
// The SQLSTATE and native code of the same records.
std::vector<OdbcDiagnostic> DiagnosticCodes(const std::vector<Diagnostic>& diagnostics);

// The installed drivers' names.
QStringList InstalledDrivers();

}  // namespace qz::db::odbc
