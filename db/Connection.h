#pragma once

#include "db/DatabaseError.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace qz::db {

class Engine;
class Query;

// How long a database client waits, in seconds; 0: without limit. The defaults are those of the
// client library the ERP's own programs use, so that a server that accepts the connection and
// never answers cannot hold the query lock, and with it every request, for good.
struct Timeouts {
    int connection = 15;  // the login
    int command = 30;     // each statement
};

// What an opening uses: the live settings' values at the moment Baglan ran.
struct ConnectionSettings {
    QString server;    // Sunucu: "sqlite:FOLDER", "odbc:CONNECTION STRING" or a SQL Server
    QString user;      // Kullanici
    QString password;  // Parola: goes only to the driver, never into a message or a log line
    QString company;   // Firma: the company database is "QZ_" + company
};

// The one database connection (ADOConnection1).
class Connection {
  public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Notifications: connect-complete runs after every opening attempt, whatever its outcome,
    // before open() returns; disconnect runs when an open connection is closed. Both run on the
    // thread that opens or closes.
    void setOnConnectComplete(std::function<void()> handler);
    void setOnDisconnect(std::function<void()> handler);

    // Settings for every later opening; nothing happens to an open connection.
    void setSettings(ConnectionSettings settings);
    // Time-outs of every later ODBC opening and its statements; the embedded engine has no login
    // and no server to wait for.
    void setTimeouts(Timeouts timeouts) { timeouts_ = timeouts; }

    bool connected() const;
    // Open and standing on the company database.
    bool companySelected() const { return connected() && companySelected_; }

    // Opens with the settings last set; nothing when open already. Fails with the driver's own
    // message.
    void open();
    // Makes "QZ_" + company the current database, opening first when closed. Fails with the
    // server's message; until a selection succeeds every use of the connection tries it again,
    // so that no statement runs in the login's default database.
    void selectCompanyDatabase();
    // Closes; nothing when not open. Results still open on queries are dropped first.
    void close();

    // The open engine, opening and selecting the company database first when that is not done.
    Engine& engine();

    // Runs `work` (a use of the engine). When it fails because the link to the server is lost,
    // the connection closes before the failure passes on, so that the next use opens it again.
    template <class Work>
    decltype(auto) guarded(Work&& work) {
        try {
            return std::forward<Work>(work)();
        } catch (const DatabaseError& e) {
            if (e.linkLost()) {
                close();
            }
            throw;
        }
    }

  private:
    friend class Query;
    void attach(Query* query);
    void detach(Query* query);
    void dropResults();

    std::unique_ptr<Engine> engine_;
    ConnectionSettings settings_;
    Timeouts timeouts_;
    bool companySelected_ = false;
    std::function<void()> onConnectComplete_;
    std::function<void()> onDisconnect_;
    std::vector<Query*> queries_;
};

}  // namespace qz::db
