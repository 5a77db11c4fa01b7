#pragma once

#include <memory>

namespace qz {

// What a request handler keeps until its reply has gone out (the web module that built it). The
// transport ends the lease once the reply has been sent, or could not be, and before it closes
// the connection; so whatever the lease holds is busy as long as a slow client takes to read.
class ReplyLease {
  public:
    ReplyLease() = default;
    virtual ~ReplyLease() = default;
    ReplyLease(const ReplyLease&) = delete;
    ReplyLease& operator=(const ReplyLease&) = delete;
};

// Empty when the handler keeps nothing.
using ReplyLeasePtr = std::unique_ptr<ReplyLease>;

}  // namespace qz
