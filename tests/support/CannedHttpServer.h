#pragma once

#include <asio.hpp>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qz::test {

// A loopback HTTP server on a thread of its own that answers each path with a canned body
// (404 for any other) and records the paths asked for. For tests whose own thread is blocked
// waiting for another process.
class CannedHttpServer {
  public:
    explicit CannedHttpServer(std::map<std::string, std::string> bodies);
    ~CannedHttpServer();

    std::uint16_t port() const { return port_; }
    std::vector<std::string> paths() const;

  private:
    void run();

    std::map<std::string, std::string> bodies_;
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> paths_;
    std::thread thread_;
};

}  // namespace qz::test
