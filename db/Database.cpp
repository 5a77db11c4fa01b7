/*
 * Sets up the shared connection in a fixed order: settings and time-outs before opening, the old
 * result closed before the database switch.
 */
#include "db/Database.h"

namespace qz::db {

void Database::Session::openCompany(const ConnectionSettings& settings, const Timeouts& timeouts) {
    Connection& connection = database_->ADOConnection1;
    connection.setSettings(settings);
    connection.setTimeouts(timeouts);
    connection.open();
    database_->ADOQuery1.close();
    connection.selectCompanyDatabase();
}

}  // namespace qz::db
