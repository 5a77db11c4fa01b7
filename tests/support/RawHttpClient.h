#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qz::test {

// A reply as it came off the wire, cut into its parts.
struct RawReply {
    std::string bytes;  // everything received until the server closed
    bool closedByServer = false;

    bool empty() const { return bytes.empty(); }
    std::string statusLine() const;
    // Header lines in the order sent: name, value.
    std::vector<std::pair<std::string, std::string>> headers() const;
    std::vector<std::string> headerNames() const;
    std::string header(const std::string& name) const;
    std::string body() const;
};

// A client that sends exact bytes and reads until the server closes.
class RawHttpClient {
  public:
    explicit RawHttpClient(std::uint16_t port, const std::string& address = "127.0.0.1");
    // A client with a small receive buffer: the server's reply waits in the server's own buffers
    // while the client reads.
    static RawHttpClient withReceiveBuffer(std::uint16_t port, int bytes);

    void send(const std::string& bytes);
    // Shuts the client's sending side: the server reads the end of the connection.
    void stopSending();
    // Reads until the server closes or `timeout` passes.
    RawReply readAll(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Reads until `marker` has arrived (or the time is up); returns what arrived so far.
    std::string readUntil(const std::string& marker,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

  private:
    RawHttpClient(std::uint16_t port, int receiveBuffer);
    // Waits for bytes until `deadline`; false when none came or the server closed.
    bool readMore(std::chrono::steady_clock::time_point deadline);

    asio::io_context io_;
    asio::ip::tcp::socket socket_;
    std::string received_;
    bool closed_ = false;
};

// One request, one reply.
RawReply Exchange(std::uint16_t port, const std::string& request,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A port that nothing listens on right now (IPv4 and IPv6).
std::uint16_t FreePort();

// Whether the service on `port` answers its info page within `timeout` (a program that was just
// started listens a moment later).
bool WaitUntilServing(std::uint16_t port,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace qz::test
