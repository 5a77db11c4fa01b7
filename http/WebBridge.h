#pragma once

#include "base/Platform.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qz {

class TWebRequest;
class TWebResponse;

// The HTTP server component (FBridge): listens on its bindings, gives every connection a thread
// of its own, reads its one request, hands it to the request handler and sends the reply. It
// knows nothing of what the requests ask for.
class WebBridge {
  public:
    // Answers one request by filling the reply. Runs on the connection's thread, on many
    // connections at once; whatever it throws ends that connection without a reply.
    using RequestHandler = std::function<void(const TWebRequest& request, TWebResponse& response)>;

    struct Binding {
        std::string address;  // "0.0.0.0", "::", "127.0.0.1", ...
        int ipVersion = 4;    // 4 or 6
        std::uint16_t port = 0;
    };

    static constexpr int ListenQueue = 15;

    explicit WebBridge(RequestHandler handler);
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
    // and waits until every connection thread has ended.
    void setActive(bool active);

    // The ports the listeners were bound to, in binding order (tests bind port 0).
    std::vector<std::uint16_t> listeningPorts() const;
    // Connections whose threads have not ended yet.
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
    void endWorker(Worker& worker);

    RequestHandler handler_;
    std::vector<Binding> bindings_;
    std::uint16_t defaultPort_ = 80;
    std::atomic<bool> active_{false};
    std::vector<std::unique_ptr<Listener>> listeners_;

    // Connection threads. A thread that has served its connection waits a while for the next one
    // instead of ending: creating a thread costs more than a request, and a slow accept overflows
    // the short listen queue. Each thread has a slot of its own through which the listener hands
    // it a connection, so the threads never queue on one shared lock.
    mutable std::mutex workersMutex_;
    std::condition_variable workersEnded_;
    std::list<std::unique_ptr<Worker>> workers_;
    std::mutex idleMutex_;
    std::vector<Worker*> idle_;
    bool stopping_ = false;  // guarded by idleMutex_
};

}  // namespace qz
