#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qz::test {

// Holds every thread that passes it until it is released, and counts them: for cases that need
// several requests in flight at once.
class Gate {
  public:
    // Waits here until releaseAll(); at once once that has happened.
    void pass() {
        std::unique_lock lock(mutex_);
        ++holding_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    // Whether `count` threads came to the gate in time.
    bool waitUntilHolding(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return holding_ >= count; });
    }
    void releaseAll() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int holding_ = 0;
    bool released_ = false;
};

}  // namespace qz::test
