// What the Windows service reports to the Service Control Manager and what its controls do; the
// Windows calls around it only translate these states and controls.

#include "app/core/ServiceStatusKeeper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace qz {
namespace {

using State = ServiceStatusKeeper::State;
using Control = ServiceStatusKeeper::Control;
using namespace std::chrono_literals;

TEST(ServiceStatusKeeperTest, StartRunStopReportsEachStateAndAcceptsStopOnlyWhileRunning) {
    StopRequest stop;
    ServiceStatusKeeper keeper(stop);
    const auto starting = keeper.starting();
    EXPECT_EQ(starting.state, State::StartPending);
    EXPECT_FALSE(starting.acceptsStop);
    EXPECT_EQ(starting.checkPoint, 1U);
    EXPECT_EQ(starting.waitHintMs, ServiceStatusKeeper::kStartWaitHintMs);

    const auto running = keeper.running();
    EXPECT_EQ(running.state, State::Running);
    EXPECT_TRUE(running.acceptsStop);
    EXPECT_EQ(running.checkPoint, 0U);
    EXPECT_EQ(running.waitHintMs, 0U);

    // Interrogate answers with the status as it is and asks nothing of the service.
    const auto asked = keeper.control(Control::Interrogate);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->state, State::Running);
    EXPECT_EQ(stop.waitUntilStopped(0ms), std::nullopt);

    const auto stopping = keeper.control(Control::Stop);
    ASSERT_TRUE(stopping);
    EXPECT_EQ(stopping->state, State::StopPending);
    EXPECT_FALSE(stopping->acceptsStop);
    EXPECT_EQ(stopping->checkPoint, 1U);
    EXPECT_EQ(stopping->waitHintMs, ServiceStatusKeeper::kStopWaitHintMs);
    EXPECT_EQ(stop.waitForRequest(), "SERVICE_CONTROL_STOP");

    const auto stopped = keeper.stopped(0);
    EXPECT_EQ(stopped.state, State::Stopped);
    EXPECT_FALSE(stopped.acceptsStop);
    EXPECT_EQ(stopped.exitCode, 0);
    EXPECT_EQ(stopped.checkPoint, 0U);
}

TEST(ServiceStatusKeeperTest, ShutdownStopsLikeStopAndARepeatedControlOnlyAdvancesTheCheckPoint) {
    StopRequest stop;
    ServiceStatusKeeper keeper(stop);
    keeper.starting();
    keeper.running();
    EXPECT_EQ(keeper.control(Control::Shutdown)->checkPoint, 1U);
    const auto again = keeper.control(Control::Stop);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->state, State::StopPending);
    EXPECT_EQ(again->checkPoint, 2U);
    EXPECT_EQ(stop.waitForRequest(), "SERVICE_CONTROL_SHUTDOWN");
}

TEST(ServiceStatusKeeperTest, AStopDuringStartUpKeepsTheServiceFromReportingRunning) {
    StopRequest stop;
    ServiceStatusKeeper keeper(stop);
    keeper.starting();
    ASSERT_TRUE(keeper.control(Control::Stop));
    // Start finishes after the request: the service stops at once instead of running.
    EXPECT_EQ(keeper.running().state, State::StopPending);
    EXPECT_EQ(stop.waitForRequest(), "SERVICE_CONTROL_STOP");
}

TEST(ServiceStatusKeeperTest, AFailedStartStopsWithItsExitCodeAndUnknownControlsAreRefused) {
    StopRequest stop;
    ServiceStatusKeeper keeper(stop);
    keeper.starting();
    EXPECT_EQ(keeper.control(Control::Other), std::nullopt);
    const auto stopped = keeper.stopped(1);
    EXPECT_EQ(stopped.state, State::Stopped);
    EXPECT_EQ(stopped.exitCode, 1);
    // A stop that arrives after the end changes nothing and asks nothing.
    EXPECT_EQ(keeper.control(Control::Stop)->state, State::Stopped);
    auto request = std::async(std::launch::async, [&] { return stop.waitForRequest(); });
    EXPECT_EQ(request.wait_for(100ms), std::future_status::timeout);
    stop.request("end of test");
}

}  // namespace
}  // namespace qz
