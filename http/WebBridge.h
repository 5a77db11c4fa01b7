#pragma once

#include "base/Platform.h"
#include "http/ConnectionLimits.h"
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
// connection serves it and then waits a while for the next one. A connection costs its thread
// and its one descriptor; whatever runs out (descriptors, memory, threads) ends or delays only
// the connection concerned, never the server.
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

    explicit WebBridge(RequestHandler handler, ConnectionErrorHandler onConnectionError = {},
                       ConnectionLimits limits = {});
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
    // Waits until fewer than the allowed connections are open and takes a place for the next;
    // false when the server stops meanwhile.
    bool takePlace();
    void givePlaceBack();
    // Hands an accepted connection, which holds a place, to an idle connection thread, or to a
    // new one.
    void dispatchConnection(platform::NativeSocket socket);
    void workerLoop(Worker& worker);
    void serveConnection(Worker& worker);
    void endWorker(Worker& worker);
    // Joins the threads whose loop has ended and drops their workers.
    void joinEndedWorkers();

    // Set at construction; read by every connection thread.
    const RequestHandler handler_;
    const ConnectionErrorHandler onConnectionError_;
    const ConnectionLimits limits_;

    // The controlling thread's alone.
    std::vector<Binding> bindings_;
    std::uint16_t defaultPort_ = 80;
    std::vector<std::unique_ptr<Listener>> listeners_;
    // Written by the controlling thread; read by the listener threads.
    std::atomic<bool> active_{false};

    // Connection threads. A thread that has served its connection waits a while for the next one
    // instead of ending: creating a thread costs more than a request. Each thread has a slot of
    // its own through which the listener hands it a connection, so the threads never queue on one
    // shared lock.
    //
    // Lock order: workersMutex_ before a Worker's socketMutex. idleMutex_ and placesMutex_ are
    // never held together with another lock, and no lock of the bridge is held while a request
    // handler runs.

    // Guards openPlaces_: connections open, plus the one each listener has taken a place for
    // while it waits in accept. placeFreed_ is told when a place frees or the server stops.
    std::mutex placesMutex_;
    std::condition_variable placeFreed_;
    std::size_t openPlaces_ = 0;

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
