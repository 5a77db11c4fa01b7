#pragma once

#include "db/Connection.h"
#include "db/Query.h"

#include <mutex>

namespace qz::db {

// The connection, the shared query and the query lock that serialises every use of both.
struct Database {
    Connection ADOConnection1;
    Query ADOQuery1{ADOConnection1};
    std::mutex QueryLock;
};

}  // namespace qz::db
