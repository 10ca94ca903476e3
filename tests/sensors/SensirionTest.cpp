/*
 * Tests the Sensirion drivers against simulated chips: values passed through and read back,
 * checksum faults, chips that stop answering, and probes refused at init. The SHT3x and SHT4x
 * drivers share address 0x44, and a flag in the process-wide Configuration says which of them is
 * selected. A driver that fails at that address flips the flag so that the other one can be tried,
 * which is why tests set or check it around a failure. Readings reach the drivers through the
 * simulator, so each chip must be present before its driver's init.
 */
#include "SensorSim.h"

#include "gpio/Configuration.h"
#include "gpio/sensor/VeskSensorSCD4X.h"
#include "gpio/sensor/VeskSensorSGP40.h"
#include "gpio/sensor/VeskSensorSHT3X.h"
#include "gpio/sensor/VeskSensorSHT4X.h"
#include "gpio/sensor/VeskSensorSLFX3.h"
#include "platform/sensorkits/KitI2c.h"
#include "records/SensorTextIdConst.h"

#include <functional>
#include <memory>

namespace {

using T = SensorTextIdConst;

class SensirionTest : public SensorSim {
protected:
    void TearDown() override
    {
        // The singleton outlives the fixture and several tests leave the flag set, so without this
        // reset the outcome of a test would depend on which one ran before it.
        Configuration::getInstance()->setShtSelect(false);
        SensorSim::TearDown();
    }
};

// A plain TEST, because the checksum is pure arithmetic and needs no simulator.
TEST(SensirionCrc, MatchesTheDatasheetExample)
{
    const uint8_t word[2] = { 0xBE, 0xEF };
    EXPECT_EQ(0x92, SensorKit::crc8(word, 2));
}

TEST_F(SensirionTest, TemperatureAndHumidityComeBackThroughEachChip)
{
    // Rows hold a factory instead of a driver, so that construction waits until the row's chip is
    // present and has been told its kind.
    struct Case {
        const char* chip;
        int address;
        int type;
        std::function<std::unique_ptr<VeskSensorBase>()> make;
    } cases[] = {
        { "sht3x", 0x44, 0, [] { return std::make_unique<VeskSensorSHT3X>(0, SensorThresholds {}); } },
        { "sht4x", 0x45, 11, [] { return std::make_unique<VeskSensorSHT4X>(11, SensorThresholds {}); } },
        { "sht4x", 0x44, 0, [] { return std::make_unique<VeskSensorSHT4X>(0, SensorThresholds {}); } },
        { "scd4x", 0x62, 12, [] { return std::make_unique<VeskSensorSCD4X>(12, SensorThresholds {}); } },
    };
    for (const Case& c : cases) {
        // Address 0x44 can hold either kind of humidity chip, so the simulator must be told which
        // one to play; the other addresses need no choice.
        present(c.address);
        if (c.address == 0x44)
            chip(0x44, std::string("chip ") + c.chip);
        std::unique_ptr<VeskSensorBase> sensor = c.make();
        ASSERT_EQ(0, sensor->init()) << c.chip;
        for (double t : { -12.5, 0.0, 23.45, 61.0 }) {
            // Humidity runs from 13.75 at -12.5 degrees to 50.5 at 61. It stays within 0 to 100
            // and never equals the temperature in these rows, so swapped values would be noticed.
            double h = 20 + t / 2;
            chip(c.address, "set temperature " + std::to_string(t));
            chip(c.address, "set humidity " + std::to_string(h));
            SensorValueMap values;
            ASSERT_EQ(0, sensor->getInfo(values, false)) << c.chip;
            EXPECT_NEAR(t, values[T::temperature], 0.01) << c.chip << " at " << c.address;
            EXPECT_NEAR(h, values[T::humidity], 0.01) << c.chip << " at " << c.address;
        }
        // The driver goes while its chip still answers. Hiding the chip then clears the bus for
        // the next row, which matters for 0x44 because two rows use it.
        sensor.reset();
        present(c.address, false);
    }
}

TEST_F(SensirionTest, Scd4xDeliversCo2WhenReady)
{
    present(0x62);
    VeskSensorSCD4X sensor(12, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    chip(0x62, "set co2 815");
    chip(0x62, "fault notready");
    SensorValueMap values;
    EXPECT_EQ(0, sensor.getInfo(values, false));
    EXPECT_TRUE(values.empty()) << "not ready: no values";
    // The count covers the whole log, so the same check after the second reading proves that
    // measurement was not started again.
    EXPECT_EQ(1u, writesStartingWith(0x62, { 0x21, 0xB1 })) << "periodic measurement started once";
    chip(0x62, "fault none");
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_DOUBLE_EQ(815, values[T::co2]);
    EXPECT_TRUE(sensor.isChanged());
    EXPECT_EQ(1u, writesStartingWith(0x62, { 0x21, 0xB1 }));

    chip(0x62, "set co2 0");
    EXPECT_EQ(-1, sensor.getInfo(values, false)) << "an invalid sample";
    // After the invalid sample even a request for stored values fails, so the earlier 815 is not
    // passed off as current.
    EXPECT_EQ(-1, sensor.getInfo(values, true));
}

TEST_F(SensirionTest, BadWordsAndSilenceFlipTheDriverAt0x44)
{
    struct Case {
        const char* chip;
        const char* fault;
        // True selects the SHT4x. In each row the expected value is the opposite of the chip in
        // use.
        bool selectionAfter;
    } cases[] = {
        { "sht3x", "fault crc", true },
        { "sht3x", "fault ones", true },
        { "sht3x", "absent", true },
        { "sht4x", "fault crc", false },
        { "sht4x", "absent", false },
    };
    for (const Case& c : cases) {
        present(0x44);
        // Clears the fault left by the previous row, since init has to succeed before the reading
        // can be made to fail.
        chip(0x44, "fault none");
        chip(0x44, std::string("chip ") + c.chip);
        bool sht4x = std::string(c.chip) == "sht4x";
        // Starts the flag at the value matching the driver; otherwise the final check could pass
        // without any flip.
        Configuration::getInstance()->setShtSelect(sht4x);
        std::unique_ptr<VeskSensorBase> sensor;
        if (sht4x)
            sensor = std::make_unique<VeskSensorSHT4X>(0, SensorThresholds {});
        else
            sensor = std::make_unique<VeskSensorSHT3X>(0, SensorThresholds {});
        ASSERT_EQ(0, sensor->init());
        // The fault comes after init, so it is the reading that fails and not the probe.
        if (std::string(c.fault) == "absent")
            present(0x44, false);
        else
            chip(0x44, c.fault);
        SensorValueMap values;
        EXPECT_EQ(-1, sensor->getInfo(values, false)) << c.chip << " " << c.fault;
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(-1, sensor->getErrorCode());
        EXPECT_EQ(c.selectionAfter, Configuration::getInstance()->getShtSelect()) << c.chip << " " << c.fault;
    }
}

TEST_F(SensirionTest, FailedProbesAtInit)
{
    present(0x44);
    chip(0x44, "fault probe");
    VeskSensorSHT3X sht3x(0, SensorThresholds {});
    EXPECT_EQ(-1, sht3x.init()) << "1000 status reads refused";
    EXPECT_TRUE(Configuration::getInstance()->getShtSelect());
    // The driver asks for the status 1000 times before it gives up, and each refused try is in the
    // log.
    EXPECT_EQ(1000u, writesStartingWith(0x44, { 0xF3, 0x2D }));

    chip(0x44, "chip sht4x");
    VeskSensorSHT4X sht4x(0, SensorThresholds {});
    // The SHT4x reports a refused probe with 1 where the SHT3x gives -1. Both flip the flag, which
    // has gone to true and now returns to false.
    EXPECT_EQ(1, sht4x.init());
    EXPECT_FALSE(Configuration::getInstance()->getShtSelect());

    present(0x59);
    chip(0x59, "fault probe");
    VeskSensorSGP40 sgp40(10, SensorThresholds {});
    EXPECT_EQ(-1, sgp40.init());
}

TEST_F(SensirionTest, VocIndexLearnsItsBaselineAndRisesWithGas)
{
    present(0x59);
    VeskSensorSGP40 sensor(10, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    SensorValueMap values;
    // An index of 0 means the algorithm is still warming up, which covers at least the first 45
    // samples.
    for (int i = 0; i < 45; ++i) {
        ASSERT_EQ(0, sensor.getInfo(values, false));
        EXPECT_EQ(0, values[T::vocIndex]) << "sample " << i;
    }
    // The baseline lives in the driver object, so the same sensor must be kept through all the
    // steps. With an unchanged raw signal the index settles at 100.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_NEAR(100, values[T::vocIndex], 1) << "steady air is the learnt average";
    EXPECT_TRUE(sensor.isChanged());
    chip(0x59, "set sraw 29000");
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_GT(values[T::vocIndex], 200) << "a lower raw signal means more gas";
    EXPECT_LE(values[T::vocIndex], 500);
    chip(0x59, "set sraw 31000");
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_LT(values[T::vocIndex], 100);
    // Once warm-up is over the index runs from 1 to 500, so 0 cannot be mistaken for very clean
    // air.
    EXPECT_GE(values[T::vocIndex], 1);

    chip(0x59, "fault crc");
    EXPECT_EQ(-1, sensor.getInfo(values, false));
}

TEST_F(SensirionTest, Slf3xReportsItsRawTemperature)
{
    present(0x08);
    chip(0x08, "set temperature 22.5");
    VeskSensorSLFX3 sensor(13, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    SensorValueMap values;
    // Asked for stored values before any reading, the driver succeeds with an empty map.
    EXPECT_EQ(0, sensor.getInfo(values, true));
    EXPECT_TRUE(values.empty()) << "nothing stored to report";
    ASSERT_EQ(0, sensor.getInfo(values, false));
    // The value is the chip's own count at 200 per degree: 22.5 degrees gives 4500, and -5 gives
    // -1000 below.
    EXPECT_EQ(4500, values[T::temperature]);
    chip(0x08, "set temperature -5");
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_EQ(-1000, values[T::temperature]) << "a signed count";
    EXPECT_FALSE(sensor.isChanged());
    chip(0x08, "fault crc");
    EXPECT_EQ(-1, sensor.getInfo(values, false));

    chip(0x08, "fault probe");
    VeskSensorSLFX3 refused(13, SensorThresholds {});
    EXPECT_NE(0, refused.init());
    EXPECT_EQ(-1, refused.getErrorCode());
}

} // namespace

namespace {

// Both drivers use the same bus. The SHT3x is initialized first and destroyed first, so the SGP40
// must still be able to read after the earlier user has gone, and a new SHT3x must be able to
// join.
TEST_F(SensirionTest, ReplacingTheSht3xLeavesTheSgp40ItsBus)
{
    present(0x44);
    present(0x59);
    auto sht3x = std::make_unique<VeskSensorSHT3X>(0, SensorThresholds {});
    ASSERT_EQ(0, sht3x->init());
    VeskSensorSGP40 sgp40(10, SensorThresholds {});
    ASSERT_EQ(0, sgp40.init());
    sht3x.reset();
    SensorValueMap values;
    EXPECT_EQ(0, sgp40.getInfo(values, false)) << "the shared descriptor is still open";
    auto again = std::make_unique<VeskSensorSHT3X>(0, SensorThresholds {});
    ASSERT_EQ(0, again->init());
    EXPECT_EQ(0, again->getInfo(values, false));
}

} // namespace
