#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace qz {

// Carries a request to stop the service from the thread that receives it (a signal waiter, a
// console control handler, the service manager's handler) to the thread that runs the service,
// and back the news that the service has stopped. A requester that must not return before the
// stop is done (Windows ends the process as soon as the handler of a closed console returns)
// waits for that news.
class StopRequest {
  public:
    // Any thread, any number of times; the first reason is kept.
    void request(std::string reason);
    // Blocks until a request arrives; returns its reason.
    std::string waitForRequest();
    // Reported by the service's thread once Stop has finished and the log is written.
    void stopped(int exitCode);
    // Blocks until stopped() was reported; returns its exit code.
    int waitUntilStopped();
    // The same, giving up after `timeout` with nothing.
    std::optional<int> waitUntilStopped(std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> reason_;
    std::optional<int> exitCode_;
};

}  // namespace qz
