#pragma once

#include "base/StopRequest.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace qz {

// What the Windows service reports to the Service Control Manager at each step, and what each of
// the manager's controls does. It holds no Windows call, so that its rules can be tested
// anywhere; the service's thread and the manager's handler thread both use it.
class ServiceStatusKeeper {
  public:
    enum class State { StartPending, Running, StopPending, Stopped };
    enum class Control { Stop, Shutdown, Interrogate, Other };

    struct Status {
        State state = State::StartPending;
        bool acceptsStop = false;  // Stop and Shutdown are accepted
        std::uint32_t checkPoint = 0;
        std::uint32_t waitHintMs = 0;
        int exitCode = 0;  // the service's own exit code, once stopped
    };

    // Start: the address lookup alone may take two minutes.
    static constexpr std::uint32_t kStartWaitHintMs = 150'000;
    // Stop: running requests finish, late bytes drain for up to 2 s, the database closes.
    static constexpr std::uint32_t kStopWaitHintMs = 30'000;

    explicit ServiceStatusKeeper(StopRequest& stop) : stop_(stop) {}

    Status starting();
    // Start succeeded: running, unless a stop was asked for meanwhile.
    Status running();
    // A control from the manager: Stop and Shutdown ask the service to stop and report that it
    // is stopping; Interrogate reports the status as it is. Nothing for a control the service
    // does not handle.
    std::optional<Status> control(Control control);
    Status stopped(int exitCode);

  private:
    Status report(State state, std::uint32_t waitHintMs);

    StopRequest& stop_;
    std::mutex mutex_;
    Status status_;
    bool stopAsked_ = false;
};

}  // namespace qz
