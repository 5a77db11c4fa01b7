#pragma once

#include "base/Exception.h"

namespace qz::db {

// A failure of the database layer. `linkLost` marks failures after which the connection is of no
// further use (the server went away or the network broke): the connection closes itself then, so
// that the next request opens it again.
class DatabaseError : public Exception {
  public:
    DatabaseError(std::string className, QString message, bool linkLost = false)
        : Exception(std::move(className), std::move(message)), linkLost_(linkLost) {}

    bool linkLost() const noexcept { return linkLost_; }

  private:
    bool linkLost_;
};

}  // namespace qz::db
