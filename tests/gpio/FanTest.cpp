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
        for (const Entry& e : _codes)
            if (e.at >= from)
                result.push_back(e);
        return result;
    }

private:
    VeskBlinkingLed* _pins;
    std::mutex _mutex;
    std::vector<Entry> _codes;
};

struct Pulses {
    long medianHighMicros = 0;
    long medianPeriodMicros = 0;
    size_t periods = 0;
    size_t lows = 0;
};

// High times and periods of the codes 15 and 14 set over `window`.
Pulses measure(RecordingOutput& output, std::chrono::milliseconds window)
{
    Clock::time_point from = Clock::now();
    std::this_thread::sleep_for(window);
    std::vector<RecordingOutput::Entry> codes = output.since(from);
    std::vector<long> highs, periods;
    Pulses p;
    for (size_t i = 0; i + 1 < codes.size(); ++i) {
        p.lows += codes[i].code == 14;
        if (codes[i].code != 15)
            continue;
        auto micros = [&](size_t j) {
            return std::chrono::duration_cast<std::chrono::microseconds>(codes[j].at - codes[i].at).count();
        };
        if (codes[i + 1].code == 14)
            highs.push_back(micros(i + 1));
        for (size_t j = i + 1; j < codes.size(); ++j)
            if (codes[j].code == 15) {
                periods.push_back(micros(j));
                break;
            }
    }
    auto median = [](std::vector<long>& v) {
        if (v.empty())
            return 0L;
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    p.periods = periods.size();
    p.medianHighMicros = median(highs);
    p.medianPeriodMicros = median(periods);
    return p;
}

class FanTest : public SimFixture {
protected:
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
    std::this_thread::sleep_for(50ms);
    Clock::time_point start = Clock::now();
    fan.reset();
    EXPECT_LT(Clock::now() - start, 500ms);
    std::vector<RecordingOutput::Entry> codes = output.since(start);
    ASSERT_EQ(1u, codes.size());
    EXPECT_EQ(14, codes[0].code);
}

TEST_F(FanTest, ADisabledFanIsSwitchedOffOnceThenOnlySleeps)
{
    RecordingOutput output(nullptr);
    Clock::time_point start = Clock::now();
    {
        VeskFanSmartSocketAtTiny24 fan(&output);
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
    // The pause of the disabled fan is 30 ms at this scale.
    std::this_thread::sleep_for(60ms);
    const long highs[] = { 50, 100, 250, 500, 750 };
    for (int level = 1; level <= 5; ++level) {
        fan.setSpeedLevel(level);
        std::this_thread::sleep_for(5ms);
        Pulses p = measure(output, 200ms);
        long high = highs[level - 1];
        EXPECT_GT(p.periods, 100u) << "level " << level;
        // A late wake-up lengthens a phase by the kernel's latency only.
        EXPECT_GE(p.medianHighMicros, high) << "level " << level;
        EXPECT_LT(p.medianHighMicros, high + 100) << "level " << level;
        EXPECT_GE(p.medianPeriodMicros, 1000) << "level " << level;
        EXPECT_LT(p.medianPeriodMicros, 1150) << "level " << level;
    }
    fan.setSpeedLevel(6);
    std::this_thread::sleep_for(5ms);
    Pulses full = measure(output, 100ms);
    EXPECT_EQ(0u, full.lows) << "level 6 stays high";
    EXPECT_EQ(1, pin(7));
}

TEST_F(FanTest, LevelOnlyRises)
{
    RecordingOutput output(nullptr);
    VeskFanSmartSocketAtTiny24 fan(&output);
    fan.setEnabled(true);
    fan.setSpeedLevel(3);
    fan.setSpeedLevel(1);
    std::this_thread::sleep_for(60ms);
    Pulses p = measure(output, 100ms);
    EXPECT_GE(p.medianHighMicros, 250);
    EXPECT_LT(p.medianHighMicros, 350);
    fan.setSpeedLevel(99);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(0u, measure(output, 50ms).lows) << "levels above 6 drive as 6";
}

TEST_F(FanTest, DisablingStopsThePulsesWithinOnePeriod)
{
    VeskBlinkingLedSmartSocketAtTiny24 pins;
    RecordingOutput output(&pins);
    VeskFanSmartSocketAtTiny24 fan(&output);
    fan.setEnabled(true);
    fan.setSpeedLevel(6);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(1, pin(7));
    Clock::time_point off = Clock::now();
    fan.setEnabled(false);
    std::this_thread::sleep_for(20ms);
    std::vector<RecordingOutput::Entry> codes = output.since(off);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(14, codes.back().code);
    EXPECT_LT(codes.back().at - off, 2ms);
    for (const RecordingOutput::Entry& e : codes)
        EXPECT_LT(e.at - off, 2ms) << "no pulse after the period in progress";
    EXPECT_EQ(0, pin(7));
}

TEST_F(FanTest, AllPinsAreLowAfterTheOutputsAndFanAreGone)
{
    {
        VeskBlinkingLedSmartSocketAtTiny24 pins;
        VeskFanSmartSocketAtTiny24 fan(&pins);
        fan.setEnabled(true);
        fan.setSpeedLevel(6);
        pins.set(4);
        pins.set(11);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(1, pin(7));
    }
    for (int p : { 0, 1, 2, 7, 15, 16 })
        EXPECT_EQ(0, pin(p)) << "pin " << p;
}

} // namespace
