/*
 * Measures the pulses that the fan thread produces by placing a recorder between the fan and its
 * outputs. The recorder stamps each code with the time it was set, and helpers turn the codes 15
 * (high) and 14 (low) into high times and periods. Because a loaded machine delays single
 * wake-ups, the tests wait until enough pulses are on time instead of judging each one. The
 * recorder and the pins must outlive the fan that writes to them, hence the order of declarations
 * in the tests.
 */
#include "SimFixture.h"

#include "gpio/VeskBlinkingLedSmartSocketAtTiny24.h"
#include "gpio/VeskFanSmartSocketAtTiny24.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Passes the codes on to the real outputs and keeps when each was set.
class RecordingOutput : public VeskBlinkingLed {
public:
    explicit RecordingOutput(VeskBlinkingLed* pins)
        : _pins(pins)
    {
    }
    void set(int code) override
    {
        // The time is taken before the pin is driven, so a slow pin write does not shift it. The
        // pins are also driven outside the lock, which keeps since() from waiting for them.
        Clock::time_point now = Clock::now();
        if (_pins)
            _pins->set(code);
        std::lock_guard<std::mutex> guard(_mutex);
        _codes.push_back({ code, now });
    }
    struct Entry {
        int code;
        Clock::time_point at;
    };
    std::vector<Entry> since(Clock::time_point from)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        std::vector<Entry> result;
        // An entry stamped exactly at `from` is included. A default time_point is the clock's
        // epoch and so selects everything.
        for (const Entry& e : _codes)
            if (e.at >= from)
                result.push_back(e);
        return result;
    }

private:
    // Not owned, and may be null when a test needs the codes but no simulated pins.
    VeskBlinkingLed* _pins;
    std::mutex _mutex;
    std::vector<Entry> _codes;
};

// High times and periods (microseconds) of the codes 15 and 14 set since `from`.
struct Pulses {
    std::vector<long> highs;
    std::vector<long> periods;
    size_t lows = 0;

    // The range includes low and excludes high.
    static size_t within(const std::vector<long>& values, long low, long high)
    {
        return static_cast<size_t>(
            std::count_if(values.begin(), values.end(), [&](long v) { return v >= low && v < high; }));
    }
};

Pulses pulsesSince(RecordingOutput& output, Clock::time_point from)
{
    std::vector<RecordingOutput::Entry> codes = output.since(from);
    Pulses p;
    // Stops before the last entry, which has no successor to measure against. Codes 15, 14, 15, 14
    // at 0, 250, 1000 and 1250 microseconds give the highs 250 and 250, one period of 1000, and
    // one low, as the final 14 is not counted.
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
        p.lows += codes[i].code == 14;
        if (codes[i].code != 15)
            continue;
        auto micros = [&](size_t j) {
            return std::chrono::duration_cast<std::chrono::microseconds>(codes[j].at - codes[i].at).count();
        };
        // A 15 followed directly by another 15 is a pin that stayed high: it adds a period but no
        // high time.
        if (codes[i + 1].code == 14)
            p.highs.push_back(micros(i + 1));
        for (size_t j = i + 1; j < codes.size(); ++j)
            if (codes[j].code == 15) {
                p.periods.push_back(micros(j));
                break;
            }
    }
    return p;
}

// A busy machine delays some wake-ups, never all: waits until enough periods
// came on time, with the given high time and the 1 ms period, and tells
// whether they did within a generous deadline.
bool awaitPulses(RecordingOutput& output, long highMicros, Pulses* seen = nullptr)
{
    const size_t wanted = 20;
    // The mark stays put while the loop polls, so punctual pulses add up over the whole wait. For
    // a high time of 250 the accepted values run from 230 up to, but not including, 310, and the
    // 20 highs and 20 periods are counted separately.
    const Clock::time_point from = Clock::now();
    const Clock::time_point deadline = from + 20s;
    Pulses p;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        p = pulsesSince(output, from);
        if (Pulses::within(p.highs, highMicros - 20, highMicros + 60) >= wanted
            && Pulses::within(p.periods, 980, 1060) >= wanted)
            break;
    }
    // Filled on failure as well, so that the caller can put the counts in its message.
    if (seen)
        *seen = p;
    return Pulses::within(p.highs, highMicros - 20, highMicros + 60) >= wanted
        && Pulses::within(p.periods, 980, 1060) >= wanted;
}

// Waits until a window of 50 ms passes without a low phase.
bool awaitSteadyHigh(RecordingOutput& output)
{
    const Clock::time_point deadline = Clock::now() + 20s;
    while (Clock::now() < deadline) {
        const Clock::time_point from = Clock::now();
        std::this_thread::sleep_for(50ms);
        // A fan that sets nothing at all has no low phases either, so at least one code must have
        // been set within the window.
        if (pulsesSince(output, from).lows == 0 && !output.since(from).empty())
            return true;
    }
    return false;
}

template <typename Predicate> bool waitFor(Predicate done)
{
    const Clock::time_point deadline = Clock::now() + 20s;
    // The condition is tested before the clock, so one that already holds returns at once, and the
    // 20 s are spent only on a failure.
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class FanTest : public SimFixture {
protected:
    // The scale shortens the disabled fan's pause from 3 s to 30 ms. It leaves the 1 ms pulse
    // period alone, which the tests measure in real time.
    FanTest()
        : SimFixture("0.01", false)
    {
    }
};

// Real time: the disabled fan's pause is 3 s.
class FanRealTimeTest : public SimFixture {
protected:
    FanRealTimeTest()
        : SimFixture("1", false)
    {
    }
};

TEST_F(FanRealTimeTest, DestructionDoesNotWaitOutTheDisabledPause)
{
    RecordingOutput output(nullptr);
    auto fan = std::make_unique<VeskFanSmartSocketAtTiny24>(&output);
    // The first code shows that the thread has switched the fan off and is on its way into the
    // pause that destruction has to interrupt.
    ASSERT_TRUE(waitFor([&] { return !output.since(Clock::time_point()).empty(); }));
    Clock::time_point start = Clock::now();
    fan.reset();
    // Well below the 3 s pause, with room for a busy machine.
    EXPECT_LT(Clock::now() - start, 2s);
    std::vector<RecordingOutput::Entry> codes = output.since(start);
    // Nothing is written during the pause, so the one code after the mark is the final switch-off
    // by the destruction.
    ASSERT_EQ(1u, codes.size());
    EXPECT_EQ(14, codes[0].code);
}

TEST_F(FanTest, ADisabledFanIsSwitchedOffOnceThenOnlySleeps)
{
    RecordingOutput output(nullptr);
    Clock::time_point start = Clock::now();
    {
        VeskFanSmartSocketAtTiny24 fan(&output);
        ASSERT_TRUE(waitFor([&] { return !output.since(start).empty(); }));
        // Several of the disabled fan's 30 ms pauses.
        std::this_thread::sleep_for(100ms);
        std::vector<RecordingOutput::Entry> codes = output.since(start);
        ASSERT_EQ(1u, codes.size());
        EXPECT_EQ(14, codes[0].code);
    }
    std::vector<RecordingOutput::Entry> codes = output.since(start);
    EXPECT_EQ(14, codes.back().code) << "off after destruction";
}

TEST_F(FanTest, EachLevelGivesItsHighTimeInEveryMillisecond)
{
    VeskBlinkingLedSmartSocketAtTiny24 pins;
    RecordingOutput output(&pins);
    VeskFanSmartSocketAtTiny24 fan(&output);
    fan.setEnabled(true);
    const long highs[] = { 50, 100, 250, 500, 750 };
    // Levels are tried upwards because a lower one would be ignored once a higher one is set.
    // Level 2, for example, must stay high for highs[1], 100 of every 1000 microseconds.
    for (int level = 1; level <= 5; ++level) {
        fan.setSpeedLevel(level);
        Pulses seen;
        EXPECT_TRUE(awaitPulses(output, highs[level - 1], &seen))
            << "level " << level << ": " << seen.highs.size() << " high phases";
    }
    fan.setSpeedLevel(6);
    EXPECT_TRUE(awaitSteadyHigh(output)) << "level 6 stays high";
    EXPECT_EQ(1, pin(7));
}

TEST_F(FanTest, LevelOnlyRises)
{
    RecordingOutput output(nullptr);
    VeskFanSmartSocketAtTiny24 fan(&output);
    fan.setEnabled(true);
    fan.setSpeedLevel(3);
    // Had this call taken effect, the high time would drop to the 50 microseconds of level 1 and
    // the wait for 250 would fail.
    fan.setSpeedLevel(1);
    EXPECT_TRUE(awaitPulses(output, 250)) << "level 3 stays";
    fan.setSpeedLevel(99);
    EXPECT_TRUE(awaitSteadyHigh(output)) << "levels above 6 drive as 6";
}

TEST_F(FanTest, DisablingStopsThePulsesWithinOnePeriod)
{
    VeskBlinkingLedSmartSocketAtTiny24 pins;
    RecordingOutput output(&pins);
    VeskFanSmartSocketAtTiny24 fan(&output);
    fan.setEnabled(true);
    fan.setSpeedLevel(6);
    ASSERT_TRUE(waitFor([&] { return pin(7) == 1; }));
    // At level 6 every period drives the pin high, so pulses are counted from
    // the call's return: from a mark before it, a test thread late between
    // the two would count the periods in between.
    Clock::time_point disabling = Clock::now();
    fan.setEnabled(false);
    Clock::time_point disabled = Clock::now();
    ASSERT_TRUE(waitFor([&] { return pin(7) == 0; }));
    // Several periods later nothing more has been driven.
    std::this_thread::sleep_for(20ms);
    // Two marks are used: the switch-off may be written while setEnabled(false) is still running,
    // so it is looked for from before the call, whereas surplus pulses are counted from its
    // return.
    std::vector<RecordingOutput::Entry> codes = output.since(disabling);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(14, codes.back().code);
    codes = output.since(disabled);
    EXPECT_LE(std::count_if(
                  codes.begin(), codes.end(), [](const RecordingOutput::Entry& e) { return e.code == 15; }),
        1)
        << "no pulse after the period in progress";
    EXPECT_EQ(0, pin(7));
}

TEST_F(FanTest, AllPinsAreLowAfterTheOutputsAndFanAreGone)
{
    {
        // The fan is declared last and so destroyed first, while the pins it writes to still
        // exist. Codes 4 and 11 raise pins 2 and 16, so the low levels checked afterwards are not
        // just untouched starting values.
        VeskBlinkingLedSmartSocketAtTiny24 pins;
        VeskFanSmartSocketAtTiny24 fan(&pins);
        fan.setEnabled(true);
        fan.setSpeedLevel(6);
        pins.set(4);
        pins.set(11);
        EXPECT_TRUE(waitFor([&] { return pin(7) == 1; }));
    }
    for (int p : { 0, 1, 2, 7, 15, 16 })
        EXPECT_EQ(0, pin(p)) << "pin " << p;
}

} // namespace
