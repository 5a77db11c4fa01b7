#include "http/WebBridge.h"

#include "base/Exception.h"
#include "base/Platform.h"
#include "http/ByteReader.h"
#include "http/HttpReply.h"
#include "http/HttpRequestReader.h"
#include "http/TWebRequest.h"
#include "http/TWebResponse.h"

#include <asio.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <semaphore>

namespace qz {

using asio::ip::tcp;

// A listener has an I/O context of its own: nothing else of the server needs one.
struct WebBridge::Listener {
    explicit Listener(tcp listenProtocol) : protocol(listenProtocol) {}
    asio::io_context io;
    tcp::acceptor acceptor{io};
    tcp protocol;
    std::thread thread;
};

// A connection thread and its hand-over slot. `socket` is the connection it serves; the
// socket mutex keeps Stop from shutting a descriptor down after it was closed and reused.
struct WebBridge::Worker {
    std::binary_semaphore ready{0};
    tcp protocol = tcp::v4();
    std::mutex socketMutex;
    platform::NativeSocket socket{};
    bool serving = false;
    bool stop = false;
    std::list<std::unique_ptr<Worker>>::iterator self;

    void assign(platform::NativeSocket s, tcp p) {
        std::lock_guard lock(socketMutex);
        socket = s;
        protocol = p;
        serving = true;
    }
};

namespace {

constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr auto kIdleThreadTime = std::chrono::seconds(30);
constexpr std::size_t kMaxIdleThreads = 256;
constexpr std::size_t kLingerBytes = 1 << 20;

class SocketSource : public ByteSource {
  public:
    explicit SocketSource(tcp::socket& socket) : socket_(socket) {}
    std::size_t readSome(char* buffer, std::size_t size) override {
        asio::error_code error;
        const std::size_t got = socket_.read_some(asio::buffer(buffer, size), error);
        return error ? 0 : got;
    }
    bool pending() override {
        asio::error_code error;
        return socket_.available(error) > 0 && !error;
    }

  private:
    tcp::socket& socket_;
};

[[noreturn]] void failToBind() {
    throw Exception(kCouldNotBindError,
                    QStringLiteral("Could not bind socket. Address and port are already in use."));
}

bool ipv6Available() {
    asio::io_context io;
    tcp::socket probe(io);
    asio::error_code error;
    probe.open(tcp::v6(), error);
    return !error;
}

// Ends the connection after the reply. The sending side is shut first, so the client reads the
// end of the reply. When the client has sent more than was read (a pipelined request, a body
// longer than announced), closing at once would make the kernel reset the connection and the
// client could lose the reply: then what arrives is read and dropped for a short while first.
void closeAfterReply(tcp::socket& socket, ByteReader& in) {
    platform::ShutdownSend(socket.native_handle());
    if (!in.arrived()) {
        return;
    }
    asio::error_code error;
    const auto deadline = std::chrono::steady_clock::now() + kLingerTime;
    std::size_t drained = 0;
    std::array<char, 4096> scratch;
    while (drained < kLingerBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 ||
            !platform::WaitReadable(socket.native_handle(), static_cast<int>(left.count()))) {
            break;
        }
        const std::size_t got = socket.read_some(asio::buffer(scratch), error);
        if (error || got == 0) {
            break;
        }
        drained += got;
    }
}

void sendAll(tcp::socket& socket, std::string_view head, std::string_view body) {
    asio::error_code error;
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head.data(), head.size()),
                                                    asio::buffer(body.data(), body.size())};
    asio::write(socket, buffers, error);
}

// Reads the connection's one request, has the handler answer it and sends the reply.
void Serve(tcp::socket& socket, const WebBridge::RequestHandler& handler) {
    try {
        SocketSource source(socket);
        ByteReader in(source);
        RequestOutcome outcome =
            ReadRequest(in, [&socket](std::string_view interim) { sendAll(socket, interim, {}); });
        if (outcome.kind == RequestOutcome::Kind::Refuse) {
            sendAll(socket, ReplyHead(outcome.status, {}, 0, std::time(nullptr)), {});
            closeAfterReply(socket, in);
        } else if (outcome.kind == RequestOutcome::Kind::Request) {
            const TWebRequest& request = *outcome.request;
            TWebResponse response;
            handler(request, response);
            if (!response.content().empty() && response.ContentType().empty()) {
                response.setContentType("text/html; charset=UTF-8");
            }
            const std::string head = ReplyHead(response.StatusCode(), response.ContentType(),
                                               response.content().size(), std::time(nullptr));
            const bool withBody = request.method() != "HEAD";
            sendAll(socket, head, withBody ? std::string_view(response.content()) : "");
            closeAfterReply(socket, in);
        }
    } catch (...) {
        // Whatever went wrong, only this connection ends.
    }
}

}  // namespace

WebBridge::WebBridge(RequestHandler handler) : handler_(std::move(handler)) {}

WebBridge::~WebBridge() {
    deactivate();
}

void WebBridge::setActive(bool active) {
    if (active == active_.load()) {
        return;
    }
    if (active) {
        activate();
    } else {
        deactivate();
    }
}

std::vector<std::uint16_t> WebBridge::listeningPorts() const {
    std::vector<std::uint16_t> ports;
    for (const auto& listener : listeners_) {
        asio::error_code error;
        const auto endpoint = listener->acceptor.local_endpoint(error);
        ports.push_back(error ? 0 : endpoint.port());
    }
    return ports;
}

int WebBridge::connectionCount() const {
    std::lock_guard lock(workersMutex_);
    int count = 0;
    for (const auto& worker : workers_) {
        std::lock_guard socketLock(worker->socketMutex);
        count += worker->serving ? 1 : 0;
    }
    return count;
}

void WebBridge::activate() {
    if (bindings_.empty()) {
        bindings_.push_back(Binding{"0.0.0.0", 4, defaultPort_});
        if (ipv6Available()) {
            bindings_.push_back(Binding{"::", 6, defaultPort_});
        }
    }

    std::vector<std::unique_ptr<Listener>> listeners;
    for (const Binding& binding : bindings_) {
        const tcp protocol = binding.ipVersion == 6 ? tcp::v6() : tcp::v4();
        auto listener = std::make_unique<Listener>(protocol);
        asio::error_code error;
        const asio::ip::address address = asio::ip::make_address(binding.address, error);
        if (!error) {
            listener->acceptor.open(protocol, error);
        }
        if (!error) {
            platform::PrepareListenerAddressReuse(listener->acceptor.native_handle());
            if (binding.ipVersion == 6) {
                // The IPv4 binding owns the port's IPv4 side.
                listener->acceptor.set_option(asio::ip::v6_only(true), error);
            }
            listener->acceptor.bind(tcp::endpoint(address, binding.port), error);
        }
        if (error) {
            failToBind();  // the listeners made so far close as they go out of scope
        }
        listeners.push_back(std::move(listener));
    }
    for (auto& listener : listeners) {
        asio::error_code error;
        listener->acceptor.listen(ListenQueue, error);
        if (error) {
            failToBind();
        }
    }

    listeners_ = std::move(listeners);
    active_ = true;
    for (auto& listener : listeners_) {
        Listener& l = *listener;
        l.thread = std::thread([this, &l] {
            platform::RaiseCurrentThreadPriority();
            acceptLoop(l);
        });
    }
}

void WebBridge::deactivate() {
    if (!active_.exchange(false)) {
        return;
    }
    for (auto& listener : listeners_) {
        platform::InterruptSocket(listener->acceptor.native_handle());
        if (listener->thread.joinable()) {
            listener->thread.join();
        }
        asio::error_code error;
        listener->acceptor.close(error);
    }
    listeners_.clear();

    // No listener hands out connections any more: wake every idle thread so that it ends, and
    // shut every open connection down so that its thread ends after its handler.
    {
        std::lock_guard lock(idleMutex_);
        stopping_ = true;
        for (Worker* worker : idle_) {
            worker->stop = true;
            worker->ready.release();
        }
        idle_.clear();
    }
    std::unique_lock lock(workersMutex_);
    for (const auto& worker : workers_) {
        std::lock_guard socketLock(worker->socketMutex);
        if (worker->serving) {
            platform::InterruptSocket(worker->socket);
        }
    }
    // A handler that is running goes on to its end; its thread then ends on its own.
    while (!workers_.empty()) {
        workersEnded_.wait_for(lock, std::chrono::milliseconds(500));
    }
    lock.unlock();
    std::lock_guard idleLock(idleMutex_);
    stopping_ = false;
}

void WebBridge::acceptLoop(Listener& listener) {
    // The listen queue is short: the loop only takes the connection and hands it on.
    const platform::NativeSocket native = listener.acceptor.native_handle();
    while (active_.load()) {
        const platform::NativeSocket socket = platform::AcceptConnection(native);
        if (!active_.load()) {
            if (socket != platform::kNoSocket) {
                platform::CloseSocket(socket);
            }
            break;
        }
        if (socket == platform::kNoSocket) {
            // Out of descriptors or memory, or an aborted handshake: try again shortly.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        dispatchConnection(socket, listener);
    }
}

void WebBridge::dispatchConnection(platform::NativeSocket socket, const Listener& listener) {
    Worker* worker = nullptr;
    {
        std::lock_guard lock(idleMutex_);
        if (!idle_.empty()) {
            worker = idle_.back();
            idle_.pop_back();
        }
    }
    if (worker) {
        worker->assign(socket, listener.protocol);
        worker->ready.release();
        return;
    }
    try {
        std::lock_guard lock(workersMutex_);
        workers_.push_back(std::make_unique<Worker>());
        worker = workers_.back().get();
        worker->self = std::prev(workers_.end());
        worker->assign(socket, listener.protocol);
        std::thread([this, worker] { workerLoop(*worker); }).detach();
    } catch (...) {
        // No thread for it: this connection is closed, the server goes on.
        platform::CloseSocket(socket);
        std::lock_guard lock(workersMutex_);
        if (worker) {
            workers_.erase(worker->self);
        }
    }
}

void WebBridge::workerLoop(Worker& worker) {
    asio::io_context io;
    for (;;) {
        {
            tcp::socket socket(io);
            asio::error_code error;
            socket.assign(worker.protocol, worker.socket, error);
            if (!error) {
                Serve(socket, handler_);
            }
            std::lock_guard lock(worker.socketMutex);
            if (error) {
                platform::CloseSocket(worker.socket);
            } else {
                socket.close(error);
            }
            worker.serving = false;
        }
        {
            std::lock_guard lock(idleMutex_);
            if (stopping_ || idle_.size() >= kMaxIdleThreads) {
                break;
            }
            idle_.push_back(&worker);
        }
        if (!worker.ready.try_acquire_for(kIdleThreadTime)) {
            std::unique_lock lock(idleMutex_);
            const auto found = std::find(idle_.begin(), idle_.end(), &worker);
            if (found != idle_.end()) {
                idle_.erase(found);
                break;  // idle long enough
            }
            // Handed a connection (or told to stop) just as the wait ended.
            lock.unlock();
            worker.ready.acquire();
        }
        if (worker.stop) {
            break;
        }
    }
    endWorker(worker);
}

void WebBridge::endWorker(Worker& worker) {
    std::lock_guard lock(workersMutex_);
    workers_.erase(worker.self);
    workersEnded_.notify_all();
}

}  // namespace qz
