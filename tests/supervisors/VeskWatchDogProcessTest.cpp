/*
 * Runs veskWatchDog as a child process against an ordinary file in place of the watchdog device.
 * Each feed adds a byte, so the file's size tells whether the daemon is feeding. A background
 * thread plays the supervised apps by raising their heartbeat signals on the private bus, and the
 * tests change the set of beating apps to see feeding stop and resume. Time is scaled down, so the
 * waits in the tests are chosen in passes of 0.2 s.
 */
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

// VESK_TIME_SCALE 0.02: a pass of 10 s takes 0.2 s, so an app that stays
// silent for 13 passes (about 2.6 s) has timed out.
const char* const kTimeScale = "0.02";

class VeskWatchDogProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrivateBus::shared().reset();
        // The daemon needs the device to exist when it starts, so each test begins with an empty
        // file, where fed() gives 0.
        _root.writeFile("/dev/watchdog", "");
    }
    // Also runs after a failed ASSERT has left the test body. Destroying a thread that is still
    // joinable would end the whole test program.
    void TearDown() override { stopHeartbeats(); }

    std::unique_ptr<ChildProcess> start()
    {
        ChildProcess::Options options;
        options.env = { { "VESK_TIME_SCALE", kTimeScale } };
        options.io = ChildProcess::Io::Capture;
        options.outputDir = _root.dir();
        return std::make_unique<ChildProcess>(
            std::vector<std::string> { programPath("supervisors/veskWatchDog") }, options);
    }

    // The number of bytes written to the device so far, or -1 when the file is missing.
    long fed() const
    {
        struct stat info { };
        return ::stat(_root.path("/dev/watchdog").c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
    }

    // Raises the heartbeat signals of the given apps every 0.3 s.
    void startHeartbeats(std::set<int> apps)
    {
        // The old thread must be joined first: assigning to a joinable std::thread calls
        // std::terminate. It also keeps the previous set of apps from beating on beside the new
        // one.
        stopHeartbeats();
        // Set before the thread starts, or its loop could see false and end at once.
        _beating = true;
        // The apps are captured by copy because the thread outlives this call.
        _heartbeats = std::thread([this, apps] {
            while (_beating) {
                for (int appId : apps) {
                    // Each app has its own signal, 600 plus its id: app 3 raises 603, app 10
                    // raises 610.
                    GVariant* reply = PrivateBus::shared().call(
                        "org.vesk.Manager", "SetSignal", g_variant_new("(i)", 600 + appId), "(b)");
                    if (reply)
                        g_variant_unref(reply);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
    }
    // May be called when no thread runs. Otherwise it can block for the rest of the 300 ms sleep,
    // as the flag is looked at only between rounds.
    void stopHeartbeats()
    {
        _beating = false;
        if (_heartbeats.joinable())
            _heartbeats.join();
    }

    // Blocks for the full time, then tells whether at least one byte was added. The time has to
    // cover more than one pass of 0.2 s, or a feeding daemon could look stopped.
    bool feedsFor(int millis)
    {
        long before = fed();
        std::this_thread::sleep_for(std::chrono::milliseconds(millis));
        return fed() > before;
    }

    TestRoot _root;
    std::atomic<bool> _beating { false };
    std::thread _heartbeats;
};

} // namespace

TEST_F(VeskWatchDogProcess, FeedsWhileHeartbeatsArriveAndStopsWhenOneFallsSilent)
{
    // The apps beat before the daemon starts, so its countdowns have no silent stretch at the
    // beginning.
    startHeartbeats({ 3, 9, 10 });
    auto daemon = start();
    ASSERT_TRUE(waitUntil([&] { return fed() >= 3; }, 10s)) << daemon->errors();
    // Well past the countdown: still fed, one zero byte per pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(daemon->output(), "");
    // 3.5 s hold about 17 passes; asking for 10 leaves room for a slow machine.
    EXPECT_GE(fed(), 10);
    EXPECT_EQ(_root.readFile("/dev/watchdog").find_first_not_of('\0'), std::string::npos);

    // The script interpreter falls silent.
    startHeartbeats({ 3, 10 });
    ASSERT_TRUE(waitUntil([&] { return daemon->output().find("Has timeout") != std::string::npos; }, 10s));
    // The message is exactly 44 characters with its line break. Only the first one is compared,
    // because later passes may have added more.
    EXPECT_EQ(daemon->output().substr(0, 44), "Has timeout. Watchdog will restart system.1\n");
    // App 9 is reported as "unknow", as app 10 would be; that app 9 is meant follows from the set
    // of beating apps.
    EXPECT_NE(daemon->errors().find("Restart by App=[unknow]."), std::string::npos);
    EXPECT_FALSE(feedsFor(1000));

    // The hardware daemon's silence names it; its heartbeat alone does not resume feeding.
    startHeartbeats({ 9, 10 });
    ASSERT_TRUE(
        waitUntil([&] { return daemon->errors().find("Restart by App=[gpio].") != std::string::npos; }, 10s));
    EXPECT_FALSE(feedsFor(600));
    startHeartbeats({ 3, 9, 10 });
    // Each try watches two passes, and tries are repeated because the first may begin before all
    // three heartbeats have arrived.
    EXPECT_TRUE(waitUntil([&] { return feedsFor(400); }, 5s));
}

TEST_F(VeskWatchDogProcess, KeepsFeedingWhenResetIsDisabled)
{
    _root.writeFile("/opt/vesk/config/disable_reset.txt", "");
    auto daemon = start();
    // No heartbeat at all: the countdowns run out after about 2.6 s.
    ASSERT_TRUE(
        waitUntil([&] { return daemon->errors().find("Restart by App=[gpio].") != std::string::npos; }, 10s))
        << daemon->errors();
    // The timeout has been reported by now, so bytes added in these five passes show that feeding
    // goes on regardless.
    EXPECT_TRUE(feedsFor(1000));
    EXPECT_EQ(daemon->output(), "");
}

TEST_F(VeskWatchDogProcess, ClearsTheWarmBootFlagAfterItsTimer)
{
    PrivateBus& bus = PrivateBus::shared();
    GVariant* reply
        = bus.call("org.vesk.Manager", "SetItem", g_variant_new("(iss)", 3, "Warmboot", "true"), "()");
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    auto daemon = start();
    // The timer must be on the bus before it can be fired, and the daemon arms it at some moment
    // after its start.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& timer : bus.listTimers())
                if (timer == std::make_tuple(0, 1, 1, 120000))
                    return true;
            return false;
        },
        10s))
        << daemon->errors();
    // Fired by hand, which spares the test the 120000 ms. The daemon handles it in its own
    // process, so the result is polled for below.
    ASSERT_TRUE(bus.fireTimer(0, 1));
    EXPECT_TRUE(waitUntil(
        [&] {
            GVariant* reply = bus.call("org.vesk.Manager", "GetItem", g_variant_new("(i)", 3), "(ss)");
            if (!reply)
                return false;
            const char* key = nullptr;
            const char* value = nullptr;
            g_variant_get(reply, "(&s&s)", &key, &value);
            bool cleared = std::string(key) == "Warmboot" && std::string(value) == "false";
            // Released only after the comparison, since key and value point into reply.
            g_variant_unref(reply);
            return cleared;
        },
        5s));
}

TEST_F(VeskWatchDogProcess, EndsWithStatusOneWithoutTheDevice)
{
    ::unlink(_root.path("/dev/watchdog").c_str());
    auto daemon = start();
    EXPECT_EQ(daemon->wait(10s), 1) << daemon->errors();
    // The monitor was built first: its start-up timer is armed.
    EXPECT_EQ(PrivateBus::shared().listTimers().size(), 1u);
}
