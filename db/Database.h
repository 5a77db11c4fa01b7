#pragma once

#include "db/Connection.h"
#include "db/Query.h"

#include <mutex>

namespace qz::db {

// The one connection (ADOConnection1), the shared query (ADOQuery1) and the query lock that
// serialises every use of both. Both are reached only through a session, which holds the lock
// for as long as it lives, so nothing can touch them unlocked:
//
//   auto session = database.lock();
//   session.query().setSql(...);
class Database {
  public:
    class Session {
      public:
        Connection& connection() { return database_->ADOConnection1; }
        Query& query() { return database_->ADOQuery1; }

        // What Baglan does to the connection: takes `settings` and `timeouts` for this and every
        // later opening, opens (nothing when open already), closes a result still open on the
        // query and makes the company database "QZ_" + company the current one. Fails with the
        // driver's or the server's message; a failed selection leaves the connection open.
        void openCompany(const ConnectionSettings& settings, const Timeouts& timeouts = {});

      private:
        friend class Database;
        explicit Session(Database& database) : lock_(database.QueryLock), database_(&database) {}

        std::unique_lock<std::mutex> lock_;
        Database* database_;
    };

    // Waits for the query lock; the session holds it until it ends.
    [[nodiscard]] Session lock() { return Session(*this); }

  private:
    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1};
    std::mutex QueryLock;
};

}  // namespace qz::db
