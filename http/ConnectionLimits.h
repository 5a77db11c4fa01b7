#pragma once

#include <chrono>
#include <cstddef>

namespace qz {

// What one client may cost the server. Generous for every real client, and each one a bound that
// a hostile or broken client would otherwise push until the process runs out of descriptors,
// threads or memory.

// Open connections, each with its thread and its one descriptor. One more waits in the listen
// queue until a place frees: a thread per connection cannot grow without end, and the descriptors
// the process may hold (raised to the hard limit at start-up) must leave room for the database
// and the log. Far more than the front ends of one ERP installation open at once.
inline constexpr std::size_t kMaxOpenConnections = 2000;

// A read that receives nothing, or a send that gets not one byte further, for this long closes
// the connection (a request silently, a reply by dropping it). A client that sends half a request
// and nothing more would otherwise hold its thread and descriptor for good, and one that never
// reads its reply would hold the reply in memory. A real client on a slow line makes progress
// far more often.
inline constexpr std::chrono::milliseconds kNoProgressTimeLimit = std::chrono::seconds(60);

// Characters of one header line, counting the continuation lines of a folded header with it, so
// that a folded header is never longer than a plain one and no request grows without end.
inline constexpr std::size_t kMaxLineLength = 16384;
// Header lines of one request (continuation lines belong to their header).
inline constexpr std::size_t kMaxHeaderLines = 1024;

// The limits a server runs with; the defaults are the service's (tests shorten them).
struct ConnectionLimits {
    std::size_t openConnections = kMaxOpenConnections;
    std::chrono::milliseconds noProgress = kNoProgressTimeLimit;
};

}  // namespace qz
