#pragma once

#include "db/Connection.h"
#include "db/Engine.h"
#include "db/OdbcApi.h"

#include <QString>

namespace qz::db {

// An engine over an ODBC driver, through the wide (UTF-16) calls on every platform.
class OdbcEngine : public Engine {
  public:
    enum class Selection {
        Always,         // a SQL Server instance: "USE [QZ_code]"
        WhenSqlServer,  // an "odbc:" data source: USE only when the DBMS is SQL Server
    };

    // Connects with `connectionString`, which goes to the driver and is not kept. `password` is
    // only used to keep it out of the messages of a failed connection. The login waits at most
    // the connection time-out, every statement at most the command time-out (where the driver
    // supports one); a time-out fails with the driver's message.
    OdbcEngine(const QString& connectionString, Selection selection, const QString& password,
               const Timeouts& timeouts);
    ~OdbcEngine() override;

    // Another DBMS behind an "odbc:" data source has no USE: its connection string names the
    // company database, and selection does nothing.
    void selectCompanyDatabase(const QString& company) override;
    std::unique_ptr<Cursor> open(const std::string& sql, const Parameters& parameters) override;
    void execute(const std::string& sql, const Parameters& parameters) override;

    // Throws the diagnostics of `handle`, marking the failure as a lost link when its state says
    // so or the driver reports the connection dead.
    [[noreturn]] void fail(const odbc::Handle& handle) const;

  private:
    odbc::Handle run(const std::string& sql, const Parameters& parameters);
    bool connectionDead() const;

    odbc::Handle env_;
    odbc::Handle dbc_;
    bool connected_ = false;
    bool selects_ = true;
    int commandTimeout_ = 0;
};

}  // namespace qz::db
