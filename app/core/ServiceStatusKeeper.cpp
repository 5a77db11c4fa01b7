/*
 * Keeps the status of the Windows service and works out the next one for each step or control. The
 * public methods take the mutex, change the status through report and return a copy, which the
 * caller passes on to the manager.
 */
#include "app/core/ServiceStatusKeeper.h"

namespace qz {

// Call with mutex_ held; it does not lock, since a std::mutex cannot be taken twice.
ServiceStatusKeeper::Status ServiceStatusKeeper::report(State state, std::uint32_t waitHintMs) {
    // The manager watches the check point of a pending state grow; it starts again at every
    // change of state.
    const bool pending = state == State::StartPending || state == State::StopPending;
    // Two StopPending reports in a row give 1, then 2; Stopped gives 0.
    status_.checkPoint = pending ? (status_.state == state ? status_.checkPoint + 1 : 1) : 0;
    status_.state = state;
    status_.acceptsStop = state == State::Running;
    status_.waitHintMs = pending ? waitHintMs : 0;
    return status_;
}

ServiceStatusKeeper::Status ServiceStatusKeeper::starting() {
    const std::lock_guard lock(mutex_);
    status_ = Status{};
    status_.state = State::Stopped;
    return report(State::StartPending, kStartWaitHintMs);
}

ServiceStatusKeeper::Status ServiceStatusKeeper::running() {
    const std::lock_guard lock(mutex_);
    // Going back to Running would hide the stop already under way.
    if (stopAsked_) {
        return status_;
    }
    return report(State::Running, 0);
}

std::optional<ServiceStatusKeeper::Status> ServiceStatusKeeper::control(Control control) {
    const std::lock_guard lock(mutex_);
    switch (control) {
        case Control::Stop:
        case Control::Shutdown:
            if (status_.state == State::Stopped) {
                return status_;
            }
            if (!stopAsked_) {
                stopAsked_ = true;
                // Requested under the lock, so the woken service thread cannot get through
                // stopped() before StopPending is recorded.
                stop_.request(control == Control::Stop ? "SERVICE_CONTROL_STOP"
                                                       : "SERVICE_CONTROL_SHUTDOWN");
            }
            return report(State::StopPending, kStopWaitHintMs);
        case Control::Interrogate:
            return status_;
        case Control::Other:
            break;
    }
    return std::nullopt;
}

ServiceStatusKeeper::Status ServiceStatusKeeper::stopped(int exitCode) {
    const std::lock_guard lock(mutex_);
    status_.exitCode = exitCode;
    return report(State::Stopped, 0);
}

}  // namespace qz
