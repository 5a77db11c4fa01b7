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

// A listener has an I/O context of its own: nothing else of the server needs one, and a
// connection costs no more than its own descriptor.
struct WebBridge::Listener {
    explicit Listener(tcp listenProtocol) : protocol(listenProtocol) {}
    asio::io_context io;
    tcp::acceptor acceptor{io};
    tcp protocol;
    std::thread thread;  // joined by deactivate()
};

// A connection thread and its hand-over slot.
struct WebBridge::Worker {
    std::thread thread;  // joined by joinEndedWorkers() or deactivate() once `ended`
    std::binary_semaphore ready{0};
    // Guarded by socketMutex: the connection being served. The mutex keeps Stop from shutting a
    // descriptor down after it was closed and reused.
    std::mutex socketMutex;
    platform::NativeSocket socket = platform::kNoSocket;
    bool serving = false;
    // Written under the bridge's idleMutex_ before `ready` is released; read after acquiring it.
    bool stop = false;
    // Guarded by the bridge's workersMutex_: the loop has ended, the thread is about to return.
    bool ended = false;
    std::list<std::unique_ptr<Worker>>::iterator self;  // its place in workers_, set once

    void assign(platform::NativeSocket s) {
        std::lock_guard lock(socketMutex);
        socket = s;
        serving = true;
    }
};

namespace {

using SocketIo = platform::SocketIo;

constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr auto kIdleThreadTime = std::chrono::seconds(30);
constexpr std::size_t kMaxIdleThreads = 256;
constexpr std::size_t kLingerBytes = 1 << 20;
// How long the listener waits before it tries again when accepting failed (out of descriptors
// or memory): the connection stays in the listen queue meanwhile.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(10);

// The first failure of one connection that is worth a line, if any. A client that went away or
// fell silent, and Stop shutting the connection down, are none.
class ConnectionFailure {
  public:
    void note(const SocketIo& io) {
        if (io.status == SocketIo::Status::Failed) {
            note(QString::fromStdString(io.error));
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
    SocketSource(platform::NativeSocket socket, ConnectionFailure& failure)
        : socket_(socket), failure_(failure) {}
    std::size_t readSome(char* buffer, std::size_t size) override {
        const SocketIo io = platform::ReceiveSome(socket_, buffer, size);
        failure_.note(io);
        return io.status == SocketIo::Status::Done ? io.bytes : 0;
    }
    bool pending() override { return platform::PendingBytes(socket_) > 0; }

  private:
    platform::NativeSocket socket_;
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
void CloseAfterReply(platform::NativeSocket socket, ByteReader& in) {
    platform::ShutdownSend(socket);
    if (!in.arrived()) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + kLingerTime;
    std::size_t drained = 0;
    std::array<char, 4096> scratch;
    while (drained < kLingerBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !platform::WaitReadable(socket, static_cast<int>(left.count()))) {
            break;
        }
        const SocketIo io = platform::ReceiveSome(socket, scratch.data(), scratch.size());
        if (io.status != SocketIo::Status::Done || io.bytes == 0) {
            break;
        }
        drained += io.bytes;
    }
}

// The connection being served: its socket, how long a send may make no progress at all before
// the reply is dropped, and its first failure.
struct Connection {
    platform::NativeSocket socket;
    int noProgressMilliseconds;
    ConnectionFailure failure;

    void send(std::string_view head, std::string_view body = {}) {
        failure.note(platform::SendAll(socket, head, body, noProgressMilliseconds));
    }
};

// Reads the connection's one request, has the handler answer it and sends the reply.
void Serve(Connection& connection, const WebBridge::RequestHandler& handler) {
    SocketSource source(connection.socket, connection.failure);
    ByteReader in(source);
    RequestOutcome outcome =
        ReadRequest(in, [&](std::string_view interim) { connection.send(interim); });
    if (outcome.kind == RequestOutcome::Kind::Refuse) {
        connection.send(ReplyHead(outcome.status, {}, 0, std::time(nullptr)));
        CloseAfterReply(connection.socket, in);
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
        connection.send(head, withBody ? std::string_view(response.content()) : "");
        // Sent (or the client is gone): what the handler kept is free again before the close,
        // which may linger.
        lease.reset();
        CloseAfterReply(connection.socket, in);
    }
}

}  // namespace

WebBridge::WebBridge(RequestHandler handler, ConnectionErrorHandler onConnectionError,
                     ConnectionLimits limits)
    : handler_(std::move(handler)),
      onConnectionError_(std::move(onConnectionError)),
      limits_(limits) {
    idle_.reserve(kMaxIdleThreads);
}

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
        // The longest queue the system allows: a burst of connections waits there instead of being
        // refused while threads are free, and so does every connection beyond the open limit.
        listener->acceptor.listen(platform::ListenBacklog(), error);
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
    // A listener that waits for a place sees that the server stops.
    { std::lock_guard lock(placesMutex_); }
    placeFreed_.notify_all();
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
    // The loop only takes the connection and hands it on.
    const platform::NativeSocket native = listener.acceptor.native_handle();
    while (takePlace()) {
        platform::NativeSocket socket = platform::kNoSocket;
        while (active_.load() &&
               (socket = platform::AcceptConnection(native)) == platform::kNoSocket) {
            // Out of descriptors or memory, or an aborted handshake: the connection waits in the
            // queue and the listener tries again shortly.
            std::this_thread::sleep_for(kAcceptRetryPause);
        }
        if (!active_.load()) {
            if (socket != platform::kNoSocket) {
                platform::CloseSocket(socket);
            }
            givePlaceBack();
            break;
        }
        dispatchConnection(socket);
    }
}

bool WebBridge::takePlace() {
    std::unique_lock lock(placesMutex_);
    placeFreed_.wait(lock,
                     [this] { return openPlaces_ < limits_.openConnections || !active_.load(); });
    if (!active_.load()) {
        return false;
    }
    ++openPlaces_;
    return true;
}

void WebBridge::givePlaceBack() {
    {
        std::lock_guard lock(placesMutex_);
        --openPlaces_;
    }
    placeFreed_.notify_one();
}

void WebBridge::dispatchConnection(platform::NativeSocket socket) {
    Worker* worker = nullptr;
    {
        std::lock_guard lock(idleMutex_);
        if (!idle_.empty()) {
            worker = idle_.back();
            idle_.pop_back();
        }
    }
    if (worker) {
        worker->assign(socket);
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
        worker->assign(socket);
        worker->thread = std::thread([this, worker] { workerLoop(*worker); });
    } catch (...) {
        // No memory or no thread for it: this connection is closed, the server goes on.
        platform::CloseSocket(socket);
        if (worker) {
            workers_.erase(worker->self);
        }
        givePlaceBack();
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
    // Only this thread closes the socket; Stop only shuts it down, under the mutex.
    const platform::NativeSocket socket = worker.socket;
    const int noProgress = static_cast<int>(limits_.noProgress.count());
    Connection connection{socket, noProgress, {}};
    ConnectionFailure& failure = connection.failure;
    try {
        if (platform::LimitSocketReads(socket, noProgress)) {
            Serve(connection, handler_);
        } else {
            failure.note(QStringLiteral("the connection's time limit could not be set"));
        }
    } catch (...) {
        // Whatever went wrong (the handler threw, memory ran out), only this connection ends.
        try {
            failure.note(CurrentExceptionMessage());
        } catch (...) {
        }
    }
    {
        std::lock_guard lock(worker.socketMutex);
        platform::CloseSocket(socket);
        worker.serving = false;
    }
    givePlaceBack();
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
