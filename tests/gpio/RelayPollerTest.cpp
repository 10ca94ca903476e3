/*
 * Runs the thread that polls the board's relays against the simulator and follows both sides: the
 * frames that reach the board and the changes reported to the device. The first readings give two
 * reports, one per relay; after that only flips made on the board may be reported, not switches
 * made through setRelay. Tests therefore wait for those two reports, mark the transfer log, act,
 * and then examine what came after the mark. Waiting is mostly counted in polls, as elapsed time
 * says little on a busy machine.
 */
#include "FakeDevice.h"
#include "SimFixture.h"

#include "common/Logger.h"
#include "gpio/VeskButtonSmartSocketAtTiny24.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace std::chrono_literals;
using Pair = std::pair<int, int>;

namespace {

void enableLogging()
{
    Logger::getInstance()->init("gpio_test", true);
    Logger::getInstance()->enableAll();
}

class RelayPollerTest : public SimFixture {
protected:
    explicit RelayPollerTest(const char* scale = "0.01")
        : SimFixture(scale)
    {
    }

    // Waits until the board saw `count` more relay-1 reads than at `from`.
    void waitForPolls(uint64_t from, int count)
    {
        // Gives up after 1000 rounds of 10 ms, about 10 s. The frames since `from` are counted
        // afresh in each round, so nothing is missed between rounds.
        for (int i = 0; i < 1000; ++i) {
            int reads = 0;
            for (const std::string& f : boardFrames(from))
                reads += f == "02 05 07";
            if (reads >= count)
                return;
            std::this_thread::sleep_for(10ms);
        }
        // FAIL leaves just this helper; the calling test goes on with its remaining checks.
        FAIL() << "polling stopped";
    }

    // A member of the fixture, so it outlives the button object in the test body, whose thread
    // reports to it.
    FakeDevice _device;
};

TEST_F(RelayPollerTest, FirstReadingsAreReportedRelayOneFirst)
{
    ctl("relay 1 on");
    VeskButtonSmartSocketAtTiny24 button(&_device);
    ASSERT_EQ(1, button.startThread());
    ASSERT_TRUE(_device.waitForChanges(2, 5s));
    // Index 0 is relay 1 and value 0 means on: relay 1 was switched on and reads 0, relay 2 is
    // still off and reads 1.
    EXPECT_EQ((std::vector<Pair> { { 0, 0 }, { 1, 1 } }), _device.changes());
    waitForPolls(lastSeq() + 1, 3);
    EXPECT_EQ(2u, _device.changes().size()) << "equal readings are not reported again";
    EXPECT_EQ(0, VeskButtonSmartSocketAtTiny24::_button0);
    EXPECT_EQ(1, VeskButtonSmartSocketAtTiny24::_button1);
}

TEST_F(RelayPollerTest, SwitchingARelaySendsOneFrameAndIsNotReportedBack)
{
    VeskButtonSmartSocketAtTiny24 button(&_device);
    ASSERT_EQ(1, button.startThread());
    ASSERT_TRUE(_device.waitForChanges(2, 5s));
    uint64_t from = lastSeq() + 1;
    // Of these four calls one may send a frame. The second asks for the state already set, and the
    // indexes 2 and -1 belong to no relay.
    button.setRelay(0, 0);
    button.setRelay(0, 0);
    button.setRelay(2, 1);
    button.setRelay(-1, 0);
    waitForPolls(from, 3);
    std::vector<std::string> frames = boardFrames(from);
    EXPECT_EQ(1, std::count(frames.begin(), frames.end(), "01 00 01"));
    for (const std::string& f : frames)
        EXPECT_TRUE(f == "01 00 01" || f == "02 05 07" || f == "02 06 04") << f;
    EXPECT_EQ("relay1 on\nrelay2 off\n", ctl("relays"));
    EXPECT_EQ(2u, _device.changes().size());
}

// Short board replies: thousands of switches and polls in a few seconds.
class RelayRaceTest : public RelayPollerTest {
protected:
    RelayRaceTest()
        : RelayPollerTest("0.001")
    {
    }
};

TEST_F(RelayRaceTest, SwitchesDuringPollsAreNeitherReportedNorSentTwice)
{
    VeskButtonSmartSocketAtTiny24 button(&_device);
    ASSERT_EQ(1, button.startThread());
    ASSERT_TRUE(_device.waitForChanges(2, 5s));
    // Taken after the first readings, so the counts at the end cover just the switches made below.
    const uint64_t from = lastSeq() + 1;
    // A second poller besides the thread, so reads and switches overlap often.
    std::atomic<bool> stop { false };
    std::thread poller([&] {
        while (!stop) {
            button.readRelayStates();
            std::this_thread::yield();
        }
    });
    const int switches = 2000;
    // Relay 1 starts off, so the alternating values 0 and 1 make every call a real change: 1000
    // frames on and 1000 off. The last round, i = 1999, sends 1 and leaves the relay off. Yielding
    // in every third round varies how switches and polls interleave.
    for (int i = 0; i < switches; ++i) {
        button.setRelay(0, i % 2 == 0 ? 0 : 1);
        if (i % 3 == 0)
            std::this_thread::yield();
    }
    // The extra poller is joined before anything is counted and before the button it uses is
    // destroyed.
    stop = true;
    poller.join();

    EXPECT_EQ(2u, _device.changes().size()) << "a switch was reported as a board-side flip";
    int on = 0;
    int off = 0;
    for (const std::string& f : boardFrames(from)) {
        on += f == "01 00 01";
        off += f == "01 01 00";
    }
    EXPECT_EQ(switches / 2, on);
    EXPECT_EQ(switches / 2, off);
    EXPECT_EQ("relay1 off\nrelay2 off\n", ctl("relays"));
}

TEST_F(RelayPollerTest, ButtonsAreEnabledAndDisabled)
{
    VeskButtonSmartSocketAtTiny24 button(&_device);
    // The polling thread is not started here, so the board sees the two button frames and nothing
    // else.
    button.setPhysButtonsEnabled(false);
    EXPECT_EQ("disabled\n", ctl("buttons"));
    EXPECT_EQ("ignored: buttons disabled\n", ctl("press 1"));
    button.setPhysButtonsEnabled(true);
    EXPECT_EQ("enabled\n", ctl("buttons"));
    EXPECT_EQ((std::vector<std::string> { "01 04 05", "01 05 04" }), boardFrames());
}

// Keeps the simulator's last transfer at each report.
class SeqRecordingDevice : public FakeDevice {
public:
    explicit SeqRecordingDevice(std::function<uint64_t()> lastSeq)
        : _lastSeq(std::move(lastSeq))
    {
    }
    int onRelayStateChanged(int index, int value) override
    {
        // Stored before the base class takes its mutex and wakes the waiter. A test thread
        // returning from waitForChanges therefore finds the entry complete; in the other order it
        // could read the vector while it grows.
        seqAtReport.push_back(_lastSeq());
        return FakeDevice::onRelayStateChanged(index, value);
    }
    std::vector<uint64_t> seqAtReport; // read after waitForChanges

private:
    std::function<uint64_t()> _lastSeq;
};

TEST_F(RelayPollerTest, ABoardSideFlipIsReportedByTheNextPoll)
{
    SeqRecordingDevice device([this] { return lastSeq(); });
    VeskButtonSmartSocketAtTiny24 button(&device);
    ASSERT_EQ(1, button.startThread());
    ASSERT_TRUE(device.waitForChanges(2, 5s));
    // The simulator has flipped the relay once the press is answered: polls
    // from then on see it.
    EXPECT_EQ("ok\n", ctl("press 1"));
    const uint64_t pressed = lastSeq();
    ASSERT_TRUE(device.waitForChanges(3, 20s));
    // The press turned relay 1 from off to on, so its value went from 1 to 0.
    EXPECT_EQ(Pair(0, 0), device.changes()[2]);
    // Counted in polls, not in time: at most the read that follows the press.
    int reads = 0;
    // Counts the read requests for relay 1 sent after the press and up to the report. Two would
    // mean that a poll had passed over the flip; none is possible if the request went out before
    // the mark and was answered after it.
    for (const Transfer& t : transfers(5, pressed + 1))
        reads += t.seq <= device.seqAtReport[2] && t.kind == 'W' && t.bytes.size() == 3 && t.bytes[0] == 2
            && t.bytes[1] == 5;
    EXPECT_LE(reads, 1);
}

TEST_F(RelayPollerTest, WatchdogIsFedAtStartAndEvery200Polls)
{
    VeskButtonSmartSocketAtTiny24 button(&_device);
    ASSERT_EQ(1, button.startThread());
    std::vector<std::string> frames;
    // Waits up to about 30 s for three feeds: the one at the start and two more, which enclose one
    // complete interval.
    for (int i = 0; i < 3000; ++i) {
        frames = boardFrames();
        if (std::count(frames.begin(), frames.end(), "00 00 00") >= 3)
            break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_GE(std::count(frames.begin(), frames.end(), "00 00 00"), 3);
    ASSERT_EQ("00 00 00", frames[0]) << "fed before the first poll";
    std::vector<int> readsBeforeFeed;
    int reads = 0;
    // Starts behind the initial feed. Each further feed closes an interval and stores the relay 1
    // reads since the previous one, so 200 polls between the second and third feed end up as
    // readsBeforeFeed[1] = 200.
    for (size_t i = 1; i < frames.size(); ++i) {
        if (frames[i] == "00 00 00") {
            readsBeforeFeed.push_back(reads);
            reads = 0;
        }
        reads += frames[i] == "02 05 07";
    }
    // The step count is process-wide, so the first interval may be shorter
    // when an earlier poller ran in this process.
    EXPECT_LE(readsBeforeFeed[0], 199);
    EXPECT_EQ(200, readsBeforeFeed[1]);
}

TEST_F(RelayPollerTest, InvalidReplyIsLoggedAndIgnored)
{
    enableLogging();
    VeskButtonSmartSocketAtTiny24 button(&_device);
    ASSERT_EQ(1, button.startThread());
    ASSERT_TRUE(_device.waitForChanges(2, 5s));
    testing::internal::CaptureStderr();
    // A reply of 2 is neither on nor off, so it must not replace the last valid state.
    ctl("badreply 2 3");
    // These polls go on past the bad replies. Later readings of 1 equal the state that was kept,
    // so no third change may appear.
    waitForPolls(lastSeq() + 1, 6);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("i2c r/w error, received relay1 [2]")) << log;
    EXPECT_EQ(2u, _device.changes().size());
    EXPECT_EQ(1, VeskButtonSmartSocketAtTiny24::_button0);
}

TEST_F(RelayPollerTest, FailedTransfersDoNotStopThePolling)
{
    enableLogging();
    VeskButtonSmartSocketAtTiny24 button(&_device);
    ASSERT_EQ(1, button.startThread());
    ASSERT_TRUE(_device.waitForChanges(2, 5s));
    testing::internal::CaptureStderr();
    // The failures are armed before the press, so the flip of relay 2 can be reported only if
    // polling carries on after them.
    ctl("fail 0 5 4 any");
    ctl("press 2");
    ASSERT_TRUE(_device.waitForChanges(3, 5s));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Pair(1, 0), _device.changes()[2]);
    EXPECT_NE(std::string::npos, log.find("i2c r/w error, received relay")) << log;
}

TEST_F(RelayPollerTest, WithoutTheBoardThePollingLogsErrorsAndReportsNothing)
{
    enableLogging();
    // Stopped before the button exists, so opening the bus fails from the start; startThread still
    // returns 1 and the thread polls on.
    _sim.stop();
    testing::internal::CaptureStderr();
    {
        // The inner scope destroys the button before the captured log is fetched.
        VeskButtonSmartSocketAtTiny24 button(&_device);
        ASSERT_EQ(1, button.startThread());
        // Many polls at this scale, even on a busy machine.
        std::this_thread::sleep_for(1s);
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("Error: i2c init rc: [-1]")) << log;
    EXPECT_NE(std::string::npos, log.find("i2c r/w error, received relay2 [-2]")) << log;
    EXPECT_TRUE(_device.changes().empty());
    // 2 is neither of the two relay states and shows that no valid reading has arrived.
    EXPECT_EQ(2, VeskButtonSmartSocketAtTiny24::_button0);
}

} // namespace
