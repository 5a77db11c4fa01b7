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
#include <optional>
#include <semaphore>
#include <thread>

namespace qz {

using asio::ip::tcp;

// A listener has an I/O context of its own: nothing else of the server needs one.
struct WebBridge::Listener {
    explicit Listener(tcp listenProtocol) : protocol(listenProtocol) {}
    asio::io_context io;
    tcp::acceptor acceptor{io};
    tcp protocol;
    std::thread thread;  // joined by deactivate()
};

// A connection thread, its hand-over slot and its I/O context.
struct WebBridge::Worker {
    std::thread thread;   // joined by joinEndedWorkers() or deactivate() once `ended`
    asio::io_context io;  // the thread's own
    std::binary_semaphore ready{0};
    // Guarded by socketMutex: the connection being served. The mutex keeps Stop from shutting a
    // descriptor down after it was closed and reused.
    std::mutex socketMutex;
    tcp protocol = tcp::v4();
    platform::NativeSocket socket{};
    bool serving = false;
    // Written under the bridge's idleMutex_ before `ready` is released; read after acquiring it.
    bool stop = false;
    // Guarded by the bridge's workersMutex_: the loop has ended, the thread is about to return.
    bool ended = false;
    std::list<std::unique_ptr<Worker>>::iterator self;  // its place in workers_, set once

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

// Errors that mean the client went away (or Stop shut the connection down): nothing the operator
// needs to hear of.
bool IsClientGone(const asio::error_code& error) {
    return error == asio::error::eof || error == asio::error::connection_reset ||
           error == asio::error::connection_aborted || error == asio::error::broken_pipe ||
           error == asio::error::not_connected || error == asio::error::shut_down ||
           error == asio::error::operation_aborted || error == asio::error::timed_out ||
           error == asio::error::network_reset || error == asio::error::network_down ||
           error == asio::error::network_unreachable || error == asio::error::host_unreachable;
}

// The first failure of one connection that is worth a line, if any.
class ConnectionFailure {
  public:
    void note(const asio::error_code& error) {
        if (error && !IsClientGone(error)) {
            note(QString::fromStdString(error.message()));
        }
    }
    void note(const QString& what) {
        if (!what_) {
            what_ = what;
        }
    }
    void report(const WebBridge::ConnectionErrorHandler& handler) const {
        if (what_ && handler) {
            handler(QStringLiteral("HTTP connection failed: ") + *what_);
        }
    }

  private:
    std::optional<QString> what_;
};

class SocketSource : public ByteSource {
  public:
    SocketSource(tcp::socket& socket, ConnectionFailure& failure)
        : socket_(socket), failure_(failure) {}
    std::size_t readSome(char* buffer, std::size_t size) override {
        asio::error_code error;
        const std::size_t got = socket_.read_some(asio::buffer(buffer, size), error);
        failure_.note(error);
        return error ? 0 : got;
    }
    bool pending() override {
        asio::error_code error;
        return socket_.available(error) > 0 && !error;
    }

  private:
    tcp::socket& socket_;
    ConnectionFailure& failure_;
};

[[noreturn]] void FailToBind() {
    throw Exception(kCouldNotBindError,
                    QStringLiteral("Could not bind socket. Address and port are already in use."));
}

bool Ipv6Available() {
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
void CloseAfterReply(tcp::socket& socket, ByteReader& in) {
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

void SendAll(tcp::socket& socket, std::string_view head, std::string_view body,
             ConnectionFailure& failure) {
    asio::error_code error;
    const std::array<asio::const_buffer, 2> buffers{asio::buffer(head.data(), head.size()),
                                                    asio::buffer(body.data(), body.size())};
    asio::write(socket, buffers, error);
    failure.note(error);
}

// Reads the connection's one request, has the handler answer it and sends the reply.
void Serve(tcp::socket& socket, const WebBridge::RequestHandler& handler,
           ConnectionFailure& failure) {
    SocketSource source(socket, failure);
    ByteReader in(source);
    RequestOutcome outcome =
        ReadRequest(in, [&](std::string_view interim) { SendAll(socket, interim, {}, failure); });
    if (outcome.kind == RequestOutcome::Kind::Refuse) {
        SendAll(socket, ReplyHead(outcome.status, {}, 0, std::time(nullptr)), {}, failure);
        CloseAfterReply(socket, in);
    } else if (outcome.kind == RequestOutcome::Kind::Request) {
        const TWebRequest& request = *outcome.request;
        TWebResponse response;
        ReplyLeasePtr lease = handler(request, response);
        if (!response.content().empty() && response.ContentType().empty()) {
            response.setContentType("text/html; charset=UTF-8");
        }
        const std::string head = ReplyHead(response.StatusCode(), response.ContentType(),
                                           response.content().size(), std::time(nullptr));
        const bool withBody = request.method() != "HEAD";
        SendAll(socket, head, withBody ? std::string_view(response.content()) : "", failure);
        // Sent (or the client is gone): what the handler kept is free again before the close,
        // which may linger.
        lease.reset();
        CloseAfterReply(socket, in);
    }
}

}  // namespace

WebBridge::WebBridge(RequestHandler handler, ConnectionErrorHandler onConnectionError)
    : handler_(std::move(handler)), onConnectionError_(std::move(onConnectionError)) {}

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
        if (Ipv6Available()) {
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
            FailToBind();  // the listeners made so far close as they go out of scope
        }
        listeners.push_back(std::move(listener));
    }
    for (auto& listener : listeners) {
        asio::error_code error;
        listener->acceptor.listen(ListenQueue, error);
        if (error) {
            FailToBind();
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
    {
        std::unique_lock lock(workersMutex_);
        for (const auto& worker : workers_) {
            std::lock_guard socketLock(worker->socketMutex);
            if (worker->serving) {
                platform::InterruptSocket(worker->socket);
            }
        }
        // A handler that is running goes on to its end; its thread then ends on its own.
        workerEnded_.wait(lock, [this] {
            return std::all_of(workers_.begin(), workers_.end(),
                               [](const auto& worker) { return worker->ended; });
        });
    }
    joinEndedWorkers();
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
    // A new thread: the threads that have ended since the last one are joined first, so that
    // they never pile up.
    joinEndedWorkers();
    std::lock_guard lock(workersMutex_);
    try {
        workers_.push_back(std::make_unique<Worker>());
        worker = workers_.back().get();
        worker->self = std::prev(workers_.end());
        worker->assign(socket, listener.protocol);
        worker->thread = std::thread([this, worker] { workerLoop(*worker); });
    } catch (...) {
        // No thread for it: this connection is closed, the server goes on.
        platform::CloseSocket(socket);
        if (worker) {
            workers_.erase(worker->self);
        }
    }
}

void WebBridge::workerLoop(Worker& worker) {
    for (;;) {
        serveConnection(worker);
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

void WebBridge::serveConnection(Worker& worker) {
    ConnectionFailure failure;
    {
        tcp::socket socket(worker.io);
        asio::error_code error;
        socket.assign(worker.protocol, worker.socket, error);
        if (error) {
            failure.note(QString::fromStdString(error.message()));
        } else {
            try {
                Serve(socket, handler_, failure);
            } catch (...) {
                // Whatever went wrong, only this connection ends.
                failure.note(CurrentExceptionMessage());
            }
        }
        std::lock_guard lock(worker.socketMutex);
        if (error) {
            platform::CloseSocket(worker.socket);
        } else {
            socket.close(error);
        }
        worker.serving = false;
    }
    try {
        failure.report(onConnectionError_);
    } catch (...) {
        // The line could not be written (out of memory): the thread goes on.
    }
}

void WebBridge::endWorker(Worker& worker) {
    {
        std::lock_guard lock(workersMutex_);
        worker.ended = true;
    }
    workerEnded_.notify_all();
}

void WebBridge::joinEndedWorkers() {
    std::list<std::unique_ptr<Worker>> ended;
    {
        std::lock_guard lock(workersMutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            const auto next = std::next(it);
            if ((*it)->ended) {
                ended.splice(ended.end(), workers_, it);
            }
            it = next;
        }
    }
    for (const auto& worker : ended) {
        worker->thread.join();
    }
}

}  // namespace qz
