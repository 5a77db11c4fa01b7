/*
 * Two messages share one mutex and one condition variable: the reason for a stop travels to the
 * service's thread, and the exit code travels back. Both stay set once stored, so a wait that
 * begins after the report returns at once.
 */
#include "base/StopRequest.h"

#include <utility>

namespace qz {

void StopRequest::request(std::string reason) {
    {
        const std::lock_guard lock(mutex_);
        if (!reason_) {
            reason_ = std::move(reason);
        }
    }
    // Waiters for the reason and for the exit code sleep on the same variable, so all are woken to
    // recheck their own predicate.
    changed_.notify_all();
}

std::string StopRequest::waitForRequest() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return reason_.has_value(); });
    return *reason_;
}

void StopRequest::stopped(int exitCode) {
    {
        const std::lock_guard lock(mutex_);
        exitCode_ = exitCode;
    }
    changed_.notify_all();
}

int StopRequest::waitUntilStopped() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return exitCode_.has_value(); });
    return *exitCode_;
}

std::optional<int> StopRequest::waitUntilStopped(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return exitCode_.has_value(); })) {
        return std::nullopt;
    }
    return exitCode_;
}

}  // namespace qz
