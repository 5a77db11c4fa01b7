/*
 * Answers HTTP requests one at a time on a background thread, from accept to close, until the
 * destructor interrupts the accept. The list of paths is shared with the caller's thread under the
 * mutex.
 */
#include "support/CannedHttpServer.h"

#include "base/Platform.h"

namespace qz::test {

using asio::ip::tcp;

// Port 0 lets the system pick a free port. The thread member is declared last, so run() starts
// with the others already built.
CannedHttpServer::CannedHttpServer(std::map<std::string, std::string> bodies)
    : bodies_(std::move(bodies)),
      acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      port_(acceptor_.local_endpoint().port()),
      thread_([this] { run(); }) {}

CannedHttpServer::~CannedHttpServer() {
    platform::InterruptSocket(acceptor_.native_handle());
    thread_.join();
}

std::vector<std::string> CannedHttpServer::paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
}

void CannedHttpServer::run() {
    for (;;) {
        asio::error_code error;
        tcp::socket socket = acceptor_.accept(error);
        if (error) {
            return;
        }
        std::string request;
        char buffer[4096];
        // A blank line ends the headers; a body is not waited for.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const std::size_t got = socket.read_some(asio::buffer(buffer), error);
            if (error) {
                break;
            }
            request.append(buffer, got);
        }
        // "GET /a HTTP/1.1" gives "/a".
        const std::size_t start = request.find(' ') + 1;
        const std::string path = request.substr(start, request.find(' ', start) - start);
        {
            // Recorded before the reply, so a client that has its answer finds its path in the
            // list.
            std::lock_guard lock(mutex_);
            paths_.push_back(path);
        }
        const auto found = bodies_.find(path);
        const std::string body = found == bodies_.end() ? "not here" : found->second;
        const std::string reply =
            std::string(found == bodies_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
            "\r\nContent-Type: text/plain\r\nConnection: close\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        asio::write(socket, asio::buffer(reply), error);
        socket.close(error);
    }
}

}  // namespace qz::test
