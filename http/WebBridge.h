#pragma once

#include "base/Platform.h"
#include "http/ReplyLease.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qz {

class TWebRequest;
class TWebResponse;

// The HTTP server component (FBridge): listens on its bindings, gives every connection a thread
// of its own, reads its one request, hands it to the request handler and sends the reply. It
// knows nothing of what the requests ask for.
//
// Threads: the controlling thread (the UI thread, or the headless main thread) calls every
// public member; one listener thread per binding accepts; one connection thread per open
// connection serves it and then waits a while for the next one.
class WebBridge {
  public:
    // Answers one request by filling the reply, and returns what it keeps until the reply has
    // been sent (ended before the connection closes). Runs on the connection's thread, on many
    // connections at once; whatever it throws ends that connection without a reply.
    using RequestHandler =
        std::function<ReplyLeasePtr(const TWebRequest& request, TWebResponse& response)>;
    // Told, on the connection's thread, once for each connection that failed for another reason
    // than the client going away or Stop closing it: a handler that threw, a socket error.
    using ConnectionErrorHandler = std::function<void(const QString& message)>;

    struct Binding {
        std::string address;  // "0.0.0.0", "::", "127.0.0.1", ...
        int ipVersion = 4;    // 4 or 6
        std::uint16_t port = 0;
    };

    static constexpr int ListenQueue = 15;

    explicit WebBridge(RequestHandler handler, ConnectionErrorHandler onConnectionError = {});
    ~WebBridge();
    WebBridge(const WebBridge&) = delete;
    WebBridge& operator=(const WebBridge&) = delete;

    std::vector<Binding>& Bindings() { return bindings_; }
    std::uint16_t DefaultPort() const { return defaultPort_; }
    void setDefaultPort(std::uint16_t port) { defaultPort_ = port; }

    bool Active() const { return active_.load(); }
    // true: binds every binding (all IPv4 and IPv6 addresses on DefaultPort when there are none)
    // and starts listening; fails with "Could not bind socket. Address and port are already in
    // use." leaving the server inactive. false: closes the listeners and every open connection
    // and returns once every connection thread has ended and been joined.
    void setActive(bool active);

    // The ports the listeners were bound to, in binding order (tests bind port 0).
    std::vector<std::uint16_t> listeningPorts() const;
    // Connections being served right now.
    int connectionCount() const;

  private:
    struct Listener;
    struct Worker;

    void activate();
    void deactivate();
    void acceptLoop(Listener& listener);
    // Hands an accepted connection to an idle connection thread, or to a new one.
    void dispatchConnection(platform::NativeSocket socket, const Listener& listener);
    void workerLoop(Worker& worker);
    void serveConnection(Worker& worker);
    void endWorker(Worker& worker);
    // Joins the threads whose loop has ended and drops their workers.
    void joinEndedWorkers();

    // Set at construction; read by every connection thread.
    const RequestHandler handler_;
    const ConnectionErrorHandler onConnectionError_;

    // The controlling thread's alone.
    std::vector<Binding> bindings_;
    std::uint16_t defaultPort_ = 80;
    std::vector<std::unique_ptr<Listener>> listeners_;
    // Written by the controlling thread; read by the listener threads.
    std::atomic<bool> active_{false};

    // Connection threads. A thread that has served its connection waits a while for the next one
    // instead of ending: creating a thread costs more than a request, and a slow accept overflows
    // the short listen queue. Each thread has a slot of its own through which the listener hands
    // it a connection, so the threads never queue on one shared lock.
    //
    // Lock order: workersMutex_ before a Worker's socketMutex. idleMutex_ is never held together
    // with another lock, and no lock of the bridge is held while a request handler runs.

    // Guards workers_ (every connection thread not yet joined) and each Worker's `ended`;
    // workerEnded_ is told when a worker's loop ends.
    mutable std::mutex workersMutex_;
    std::condition_variable workerEnded_;
    std::list<std::unique_ptr<Worker>> workers_;
    // Guards idle_ (the threads waiting in their slots), stopping_ (Stop is closing connections)
    // and each Worker's `stop`.
    std::mutex idleMutex_;
    std::vector<Worker*> idle_;
    bool stopping_ = false;
};

}  // namespace qz
