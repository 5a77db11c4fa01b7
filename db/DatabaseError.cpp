/*
 * Carries a failure's engine codes beside its message and judges from them whether the connection
 * is lost. Each constructor fills in only the details its kind of failure has and leaves the
 * header's defaults for the rest.
 */
#include "db/DatabaseError.h"

#include <algorithm>

namespace qz::db {

DatabaseError::DatabaseError(std::string className, QString message)
    : Exception(std::move(className), std::move(message)) {}

DatabaseError::DatabaseError(std::string className, QString message,
                             std::vector<OdbcDiagnostic> records, bool connectionDead)
    : Exception(std::move(className), std::move(message)),
      records_(std::move(records)),
      connectionDead_(connectionDead) {}

DatabaseError::DatabaseError(std::string className, QString message, int sqliteCode)
    : Exception(std::move(className), std::move(message)), sqliteCode_(sqliteCode) {}

QString DatabaseError::sqlState() const {
    return records_.empty() ? QString() : records_.front().sqlState;
}

std::int32_t DatabaseError::nativeCode() const noexcept {
    return records_.empty() ? 0 : records_.front().nativeCode;
}

bool DatabaseError::linkLost() const noexcept {
    // The driver's own report is enough; otherwise one matching record anywhere in the list
    // decides, not just the first.
    return connectionDead_ || std::any_of(records_.begin(), records_.end(), IsLinkLost);
}

bool IsLinkLost(const OdbcDiagnostic& record) {
    const QString& state = record.sqlState;
    // Must come before the prefix test, which 08004 would also pass: 08S01 gives true, 08004
    // false.
    if (state == QLatin1StringView("08004")) {
        return false;
    }
    return state.startsWith(QLatin1StringView("08")) || state == QLatin1StringView("HYT01") ||
           state == QLatin1StringView("57P01") || state == QLatin1StringView("57P02") ||
           state == QLatin1StringView("57P03");
}

}  // namespace qz::db
