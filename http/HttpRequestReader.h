#pragma once

#include "http/TWebRequest.h"

#include <functional>
#include <optional>
#include <string_view>

namespace qz {

class ByteReader;

// What reading a connection's one request gave.
struct RequestOutcome {
    enum class Kind {
        Request,  // a request to dispatch
        Refuse,   // a refusal to send (status 400, 411 or 417), then close
        Close,    // close without a reply
    };
    Kind kind = Kind::Close;
    int status = 0;
    std::optional<TWebRequest> request;
};

inline constexpr std::size_t kMaxLineLength = 16384;
inline constexpr std::size_t kMaxHeaderLines = 1024;

// Reads and vets one request: request line, headers, method override, Host and Expect checks,
// and the body (Content-Length or chunked), read in full and dropped. `sendInterim` writes the
// "100 Continue" line an Expect header asks for.
RequestOutcome ReadRequest(ByteReader& in,
                           const std::function<void(std::string_view)>& sendInterim);

}  // namespace qz
