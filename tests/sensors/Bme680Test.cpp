/*
 * Runs the BSEC thread and the BME680 sensor object against a simulated chip at 0x77, and checks
 * the state and configuration files the library is fed from. The runner samples on its own thread,
 * so tests change the chip and then poll getBsecOutputs() or the sensor until the expected sample
 * appears. Files have to be in place before startBsecThread(), which reads them while starting.
 */
#include "SensorSim.h"

#include "gpio/sensor/BsecRunner.h"
#include "gpio/sensor/VeskSensorBME680.h"
#include "platform/sensorkits/Bsec.h"
#include "records/SensorTextIdConst.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

namespace {

using T = SensorTextIdConst;
using namespace std::chrono_literals;

class Bme680Test : public SensorSim {
protected:
    void SetUp() override
    {
        SensorSim::SetUp();
        present(0x77);
    }
    void TearDown() override
    {
        // The runner is still reading the simulated chip, so it has to end before the base class
        // takes the simulation down.
        stopBsecThread();
        SensorSim::TearDown();
    }
    // Polls until `done` holds; false after 20 s.
    static bool eventually(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        // The condition is tested before the deadline, so it runs at least once even if the thread
        // was held up for long.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // A learnt state: the library after `samples` samples at `gas` ohms.
    std::string learntState(float gas, int samples)
    {
        // These library calls take no instance, so they work on the same library state as the
        // runner. Call this helper before startBsecThread(), not while the thread runs.
        bsecLibInit();
        BsecSensorConfiguration iaq { BSEC_SAMPLE_RATE_LP, BSEC_OUTPUT_IAQ };
        bsecLibUpdateSubscription(&iaq, 1);
        for (int i = 0; i < samples; ++i) {
            // Timestamps are in nanoseconds, 3 s apart to match the LP rate. The LL suffix keeps
            // the product in 64 bits; 3000000000 alone is already beyond a 32-bit int.
            BsecInput input { i * 3000000000LL, gas, 1, BSEC_INPUT_GASRESISTOR };
            BsecOutput output[BSEC_NUMBER_OUTPUTS];
            // Passed by pointer and open to change by the call, so it is set back to the array's
            // capacity for each step.
            uint8_t n = BSEC_NUMBER_OUTPUTS;
            bsecLibDoSteps(&input, 1, output, &n);
        }
        uint8_t blob[BSEC_MAX_STATE_BLOB_SIZE];
        uint32_t n = 0;
        EXPECT_EQ(BSEC_OK, bsecLibGetState(blob, sizeof blob, &n));
        // The blob is binary and may contain zero bytes, so the string is built with an explicit
        // length.
        return std::string(reinterpret_cast<char*>(blob), n);
    }
};

TEST_F(Bme680Test, PhysicalValuesComeBackThroughTheRunner)
{
    struct Case {
        double t, h, p, gas;
    } cases[] = { { 23.5, 45.0, 101325.0, 50000.0 }, { -5.0, 80.0, 95000.0, 250000.0 },
        { 40.25, 20.0, 105000.0, 8000.0 } };
    ASSERT_EQ(0, startBsecThread("/dev/i2c-1"));
    // Pressure within 10 Pa: the integer compensation reads a few pascals low
    // against the exact equations, well inside the chip's relative accuracy.
    // The runner keeps sampling while the four values are set one by one, and
    // some equal the previous ones: only a sample that shows all four is this
    // case's.
    for (const Case& c : cases) {
        chip(0x77, "set temperature " + std::to_string(c.t));
        chip(0x77, "set humidity " + std::to_string(c.h));
        chip(0x77, "set pressure " + std::to_string(c.p));
        chip(0x77, "set gas " + std::to_string(c.gas));
        BsecOutputs o;
        // The lambda copies each sample into the outer variable, so the failure message can print
        // the last one seen.
        ASSERT_TRUE(eventually([&] {
            o = getBsecOutputs();
            return std::fabs(o.temperature - c.t) < 0.02 && std::fabs(o.humidity - c.h) < 0.1
                && std::fabs(o.pressure - c.p) < 10.0 && std::fabs(o.gasResistance - c.gas) < c.gas * 0.02;
        })) << "set "
            << c.t << " C " << c.h << " %RH " << c.p << " Pa " << c.gas << " ohm, last sample "
            << o.temperature << " C " << o.humidity << " %RH " << o.pressure << " Pa " << o.gasResistance
            << " ohm";
        EXPECT_EQ(0, o.bsecStatus);
    }
}

TEST_F(Bme680Test, IaqStaysUnknownUntilTheLibraryIsAccurate)
{
    SensorThresholds thresholds;
    thresholds.iaq = 1000; // the first accurate IAQ replaces the unknown mark anyway
    VeskSensorBME680 sensor(4, thresholds);
    ASSERT_EQ(0, sensor.init());
    SensorValueMap values;
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_DOUBLE_EQ(-500002.0, values[T::iaq]);
    ASSERT_EQ(6u, values.size());
    ASSERT_TRUE(eventually([&] { return getBsecOutputs().iaqAccuracy > 0; }));
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_NEAR(25.0, values[T::iaq], 1.0) << "clean air against its own baseline";
    EXPECT_NEAR(525.0, values[T::co2], 5.0);
    // The stored reading has moved too: from -500002 to 25 is a step of 500027, far over the
    // threshold of 1000.
    ASSERT_EQ(0, sensor.getInfo(values, true));
    EXPECT_NEAR(25.0, values[T::iaq], 1.0);
}

TEST_F(Bme680Test, LearntStateSurvivesARestart)
{
    // The 500 samples span about 25 minutes of library time, but the timestamps are made up, so
    // nothing waits.
    std::string state = learntState(100000.0f, 500);
    _root->writeFile("/opt/vesk/config/bsec_iaq.state", state);
    chip(0x77, "set gas 50000");
    ASSERT_EQ(0, startBsecThread("/dev/i2c-1"));
    BsecOutputs o;
    // The gas resistance stays 0 until the runner has delivered its first sample, which is the one
    // checked below.
    ASSERT_TRUE(eventually([&] {
        o = getBsecOutputs();
        return o.gasResistance > 0;
    }));
    EXPECT_EQ(3u, o.iaqAccuracy) << "calibrated from the first sample";
    // 50000 ohm against the learnt 100000 is a ratio of 0.5, so the expected IAQ is 25 + 237.5 =
    // 262.5.
    EXPECT_NEAR(25 + 0.5 * 475, o.iaq, 10) << "half the learnt clean-air resistance";
    stopBsecThread();
    EXPECT_EQ(state, _root->readFile("/opt/vesk/config/bsec_iaq.state")) << "nothing written at stop";

    _root->writeFile("/opt/vesk/config/bsec_iaq.state", "garbage");
    EXPECT_EQ(-1, startBsecThread("/dev/i2c-1")) << "the library refuses a state it cannot read";
    _root->writeFile("/opt/vesk/config/bsec_iaq.state", "");
    // This thread is left running; TearDown() stops it.
    EXPECT_EQ(0, startBsecThread("/dev/i2c-1")) << "an empty state starts unlearnt";
}

TEST_F(Bme680Test, StateIsReplacedWhole)
{
    _root->writeFile("/opt/vesk/config/bsec_iaq.state", "old state, longer than the new one");
    const uint8_t blob[] = { 1, 2, 3 };
    // The old content is longer than three bytes, so writing over it in place would leave a tail
    // that the comparison below catches.
    state_save(blob, sizeof blob);
    EXPECT_EQ(std::string("\x01\x02\x03", 3), _root->readFile("/opt/vesk/config/bsec_iaq.state"));
    EXPECT_FALSE(std::ifstream(_root->path("/opt/vesk/config/bsec_iaq.state.tmp")).good());
}

TEST_F(Bme680Test, ConfigurationBlobsAreReadAfterTheirHeader)
{
    // Four header bytes are taken off the file size: 458 leaves 454 and 104 leaves 100. A payload
    // of 455 is refused with 0 instead of being cut to fit, and a file with only a header also
    // loads 0.
    struct Case {
        size_t fileSize;
        uint32_t loaded;
    } cases[] = { { 458, 454 }, { 459, 0 }, { 4, 0 }, { 104, 100 } };
    for (const Case& c : cases) {
        std::string file(c.fileSize, 'x');
        file.replace(0, 4, "HEAD");
        _root->writeFile("/opt/vesk/config/bsec_iaq.config", file);
        uint8_t buffer[BSEC_MAX_PROPERTY_BLOB_SIZE] = {};
        EXPECT_EQ(c.loaded, config_load(buffer, sizeof buffer)) << c.fileSize;
        if (c.loaded > 0) {
            EXPECT_EQ('x', buffer[0]) << "the header is skipped";
        }
    }
    _root->writeFile("/opt/vesk/config/bsec_iaq.config", std::string(459, 'x'));
    EXPECT_EQ(0, startBsecThread("/dev/i2c-1")) << "a refused configuration leaves the defaults";
}

TEST_F(Bme680Test, FailuresReachTheSensorObject)
{
    VeskSensorBME680 sensor(4, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    // Waiting for a real sample first makes sure the later -1 comes from losing the chip and not
    // from the runner's start.
    ASSERT_TRUE(eventually([&] { return getBsecOutputs().pressure > 0; }));
    present(0x77, false);
    SensorValueMap values;
    // Polled because the runner notices the missing chip only at one of its next samples; until
    // then getInfo() may still succeed.
    ASSERT_TRUE(eventually([&] { return sensor.getInfo(values, false) == -1; })) << "the chip vanished";
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(-1, sensor.getErrorCode());

    VeskSensorBME680 absent(4, SensorThresholds {});
    EXPECT_EQ(-1, absent.init());
    // The fault is set before the chip returns, so there is no moment at which a probe could see a
    // correct chip.
    chip(0x77, "fault probe");
    present(0x77);
    VeskSensorBME680 wrongChip(4, SensorThresholds {});
    EXPECT_EQ(-1, wrongChip.init());
}

} // namespace
