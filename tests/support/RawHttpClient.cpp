/*
 * A blocking HTTP client that works on raw bytes, so tests see exactly what the server sent. Reads
 * go through readMore(), which adds to received_ until a deadline passes or the connection ends;
 * RawReply then cuts up the collected text on demand. Exchange() wraps one connection for one
 * request, and WaitUntilServing() repeats it until the info page comes.
 */
#include "support/RawHttpClient.h"

#include "base/Platform.h"

#include <stdexcept>
#include <thread>

namespace qz::test {

using asio::ip::tcp;

std::string RawReply::statusLine() const {
    return bytes.substr(0, bytes.find("\r\n"));
}

std::vector<std::pair<std::string, std::string>> RawReply::headers() const {
    std::vector<std::pair<std::string, std::string>> out;
    const std::size_t end = bytes.find("\r\n\r\n");
    std::size_t pos = bytes.find("\r\n");
    // `pos` is the line break before the next header. In "HTTP/1.1 200 OK\r\nA: b\r\n\r\n" it
    // starts at 15 and `end` is 21, so the line is the 4 characters from 17; then pos becomes 21
    // and the loop stops.
    while (pos != std::string::npos && pos < end) {
        const std::size_t next = bytes.find("\r\n", pos + 2);
        const std::string line = bytes.substr(pos + 2, next - pos - 2);
        const std::size_t colon = line.find(": ");
        out.emplace_back(line.substr(0, colon),
                         colon == std::string::npos ? "" : line.substr(colon + 2));
        pos = next;
    }
    return out;
}

std::vector<std::string> RawReply::headerNames() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : headers()) {
        names.push_back(name);
    }
    return names;
}

// Names are compared with their case as sent; the first match wins, and a missing header reads the
// same as an empty one.
std::string RawReply::header(const std::string& name) const {
    for (const auto& [n, value] : headers()) {
        if (n == name) {
            return value;
        }
    }
    return {};
}

std::string RawReply::body() const {
    const std::size_t end = bytes.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : bytes.substr(end + 4);
}

RawHttpClient::RawHttpClient(std::uint16_t port, const std::string& address) : socket_(io_) {
    socket_.connect(tcp::endpoint(asio::ip::make_address(address), port));
}

RawHttpClient::RawHttpClient(std::uint16_t port, int receiveBuffer) : socket_(io_) {
    socket_.open(tcp::v4());
    // Set before connecting, because the TCP window is negotiated during the handshake.
    socket_.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

RawHttpClient RawHttpClient::withReceiveBuffer(std::uint16_t port, int bytes) {
    return RawHttpClient(port, bytes);
}

// A write error is dropped: the server may close before it has read everything, and what it sent
// can still be read.
void RawHttpClient::send(const std::string& bytes) {
    asio::error_code error;
    asio::write(socket_, asio::buffer(bytes), error);
}

void RawHttpClient::stopSending() {
    asio::error_code error;
    socket_.shutdown(tcp::socket::shutdown_send, error);
}

bool RawHttpClient::readMore(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Whole milliseconds only, so a remainder under 1 ms counts as time run out.
    if (left.count() <= 0 ||
        !platform::WaitReadable(socket_.native_handle(), static_cast<int>(left.count()))) {
        return false;
    }
    char buffer[65536];
    asio::error_code error;
    const std::size_t got = socket_.read_some(asio::buffer(buffer), error);
    if (error || got == 0) {
        // Read errors count as a close too, while a timeout leaves closed_ false. That is how
        // readAll() tells the two apart.
        closed_ = true;
        return false;
    }
    received_.append(buffer, got);
    return true;
}

RawReply RawHttpClient::readAll(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readMore(deadline)) {
    }
    // received_ is not cleared between calls, so the reply includes what readUntil() collected
    // before.
    return RawReply{received_, closed_};
}

std::string RawHttpClient::readUntil(const std::string& marker, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (received_.find(marker) == std::string::npos && readMore(deadline)) {
    }
    return received_;
}

RawReply Exchange(std::uint16_t port, const std::string& request,
                  std::chrono::milliseconds timeout) {
    RawHttpClient client(port);
    client.send(request);
    return client.readAll(timeout);
}

std::uint16_t FreePort() {
    asio::io_context io;
    for (int attempt = 0; attempt < 50; ++attempt) {
        tcp::acceptor v4(io, tcp::endpoint(tcp::v4(), 0));
        const std::uint16_t port = v4.local_endpoint().port();
        asio::error_code error;
        tcp::acceptor v6(io);
        v6.open(tcp::v6(), error);
        if (!error) {
            // Without this, a dual-stack IPv6 socket would also claim the IPv4 port that `v4`
            // holds, and the bind could fail.
            v6.set_option(asio::ip::v6_only(true), error);
            v6.bind(tcp::endpoint(tcp::v6(), port), error);
        }
        if (!error) {
            // Both acceptors close on return, which frees the port for the caller. Nothing
            // reserves it after that.
            return port;
        }
    }
    throw std::runtime_error("no free port");
}

bool WaitUntilServing(std::uint16_t port, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        try {
            if (Exchange(port, "GET / HTTP/1.0\r\n\r\n").statusLine() == "HTTP/1.1 200 OK") {
                // A refused connection throws from the client's constructor and just means another
                // try. At least one is made, even with a timeout of 0.
                return true;
            }
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

}  // namespace qz::test
