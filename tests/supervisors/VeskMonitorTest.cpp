/*
 * Drives VeskMonitor inside the test process, without a daemon. Most cases feed it heartbeats by
 * app id, run checkHeartbeats as if ten seconds had passed, and expect 1 once a watched app has
 * been silent too long, else 0. The rest cover the flag read at construction, the start-up timer
 * that goes through the shared private bus, and the kernel panic settings written through the
 * shell.
 */
#include "supervisors/VeskMonitor.h"

#include "support/PrivateBus.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

class VeskMonitorTest : public ::testing::Test {
protected:
    void SetUp() override { PrivateBus::shared().reset(); }

    TestRoot _root;
};

// Heartbeats for the given apps, then one pass.
int passWith(VeskMonitor& monitor, std::initializer_list<int> heartbeats)
{
    for (int appId : heartbeats)
        monitor.onAppHeartbeat(appId);
    // Heartbeats come before the check, so an app heard in this pass already counts as alive in
    // its result.
    return monitor.checkHeartbeats();
}

} // namespace

TEST_F(VeskMonitorTest, CountdownRunsOutAtTheThirteenthSilentPass)
{
    VeskMonitor monitor;
    ASSERT_FALSE(monitor.isResetDisabled());
    // 120 s in passes of 10 s: twelve silent passes are still in time.
    for (int pass = 1; pass <= 12; ++pass)
        ASSERT_EQ(monitor.checkHeartbeats(), 0) << "pass " << pass;
    // Twelve passes use up 12 x 10 s = 120 s exactly, which is still in time; the thirteenth is
    // the first beyond it.
    EXPECT_EQ(monitor.checkHeartbeats(), 1);
    // It stays timed out until the silent apps are heard again.
    EXPECT_EQ(passWith(monitor, { 3 }), 1);
    EXPECT_EQ(passWith(monitor, { 3, 9 }), 1);
    // Apps 3, 9 and 10 all ran out together above, so one pass has to hear all three before the
    // result returns to 0.
    EXPECT_EQ(passWith(monitor, { 3, 9, 10 }), 0);
}

TEST_F(VeskMonitorTest, EachWatchedAppNeedsItsOwnHeartbeat)
{
    struct {
        std::initializer_list<int> beating;
        int expected;
    } cases[] = {
        { { 3, 9, 10 }, 0 }, { { 9, 10 }, 1 }, // hardware daemon silent
        { { 3, 10 }, 1 }, // script interpreter silent
        { { 3, 9 }, 1 }, // Telegram bridge silent
        { { 3, 9, 10, 4 }, 0 }, { { 4, 5, 6 }, 1 }, // unwatched apps do not count
    };
    for (const auto& c : cases) {
        // A fresh monitor for each case, so that no countdown carries over from the one before.
        VeskMonitor monitor;
        int result = 0;
        // Thirteen is the smallest number that shows a silent app; after twelve passes every case
        // would still give 0.
        for (int pass = 1; pass <= 13; ++pass)
            result = passWith(monitor, c.beating);
        EXPECT_EQ(result, c.expected) << "case with " << c.beating.size() << " apps beating";
    }
    VeskMonitor monitor;
    // The result tells whether the app is watched: 1 for app 3, 0 for app 4.
    EXPECT_EQ(monitor.onAppHeartbeat(3), 1);
    EXPECT_EQ(monitor.onAppHeartbeat(4), 0);
}

TEST_F(VeskMonitorTest, AppNames)
{
    std::pair<int, const char*> cases[] = { { 2, "httpclient" }, { 3, "gpio" }, { 4, "transport" },
        { 5, "network" }, { 6, "httpd" }, { 9, "unknow" }, { 10, "unknow" }, { 0, "unknow" } };
    for (const auto& c : cases)
        EXPECT_EQ(VeskMonitor::appName(c.first), c.second) << c.first;
}

TEST_F(VeskMonitorTest, ResetDisabledIsReadAtConstruction)
{
    // The file is empty, so its presence alone has to count, and it must be there before the
    // monitor is built.
    _root.writeFile("/opt/vesk/config/disable_reset.txt", "");
    VeskMonitor monitor;
    EXPECT_TRUE(monitor.isResetDisabled());
}

TEST_F(VeskMonitorTest, StartupTimerClearsTheWarmBootFlag)
{
    PrivateBus& bus = PrivateBus::shared();
    VeskMonitor monitor;
    ASSERT_EQ(monitor.setItem(3, "Warmboot", "true"), 0);

    // A negative time is refused and must leave no timer behind on the bus.
    EXPECT_FALSE(monitor.armStartupTimer(-1));
    EXPECT_TRUE(bus.listTimers().empty());
    EXPECT_TRUE(monitor.armStartupTimer(120000));
    auto timers = bus.listTimers();
    ASSERT_EQ(timers.size(), 1u);
    EXPECT_EQ(timers[0], std::make_tuple(0, 1, 1, 120000));

    std::string key;
    std::string value;
    // Another program's timer and another timer id leave the flag alone.
    EXPECT_EQ(monitor.onPropertyUpdateTimeOut(8, 1), 0);
    // A result of 1 does not mean that the flag was cleared: timer 2 of app 0 gives 1 as well, yet
    // the item still reads "true".
    EXPECT_EQ(monitor.onPropertyUpdateTimeOut(0, 2), 1);
    monitor.getItem(3, key, value);
    EXPECT_EQ(value, "true");

    EXPECT_EQ(monitor.onPropertyUpdateTimeOut(0, 1), 1);
    monitor.getItem(3, key, value);
    EXPECT_EQ(key, "Warmboot");
    EXPECT_EQ(value, "false");
}

TEST(KernelPanicPolicy, IsSetThroughTheShell)
{
    TestRoot root;
    EXPECT_EQ(setKernelPanicPolicy(), 0);
    // The journal is compared whole, so both commands, their order and their redirections under
    // the test root are fixed.
    EXPECT_EQ(root.journal(),
        "echo 10 > " + root.path("/proc/sys/kernel/panic") + "\n" + "echo 1 > "
            + root.path("/proc/sys/kernel/panic_on_oops") + "\n");
}
