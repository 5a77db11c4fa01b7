#include "base/StopRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace qz {
namespace {

using namespace std::chrono_literals;

// The console's control handler: it asks for the stop and must not return before the service
// has stopped, because Windows ends the process the moment the handler of a closed console
// returns.
TEST(StopRequestTest, TheRequesterWaitsUntilTheServiceHasStopped) {
    StopRequest stop;
    std::atomic<bool> serviceStopped{false};
    auto handler = std::async(std::launch::async, [&] {
        stop.request("CTRL_CLOSE_EVENT");
        const int code = stop.waitUntilStopped();
        return std::make_pair(code, serviceStopped.load());
    });

    EXPECT_EQ(stop.waitForRequest(), "CTRL_CLOSE_EVENT");
    // Stop takes its time; the handler is still waiting.
    EXPECT_EQ(handler.wait_for(200ms), std::future_status::timeout);
    serviceStopped = true;
    stop.stopped(0);
    ASSERT_EQ(handler.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(handler.get(), std::make_pair(0, true));
}

TEST(StopRequestTest, TheFirstReasonCountsAndARequestBeforeTheWaitIsNotLost) {
    StopRequest stop;
    stop.request("SERVICE_CONTROL_SHUTDOWN");
    stop.request("SERVICE_CONTROL_STOP");
    EXPECT_EQ(stop.waitForRequest(), "SERVICE_CONTROL_SHUTDOWN");
    EXPECT_EQ(stop.waitForRequest(), "SERVICE_CONTROL_SHUTDOWN");
}

TEST(StopRequestTest, EveryWaiterLearnsTheExitCodeAndATimedWaitGivesUp) {
    StopRequest stop;
    EXPECT_EQ(stop.waitUntilStopped(50ms), std::nullopt);
    // Ctrl+C and then the console closed: two handlers wait at once.
    auto first = std::async(std::launch::async, [&] { return stop.waitUntilStopped(); });
    auto second = std::async(std::launch::async, [&] { return stop.waitUntilStopped(5s); });
    std::this_thread::sleep_for(50ms);
    stop.stopped(1);
    EXPECT_EQ(first.get(), 1);
    EXPECT_EQ(second.get(), std::optional<int>(1));
    EXPECT_EQ(stop.waitUntilStopped(0ms), std::optional<int>(1));
}

}  // namespace
}  // namespace qz
