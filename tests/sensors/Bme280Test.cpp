/*
 * Drives the BME280 glue functions and the sensor class built on them against a simulated chip at
 * 0x76, then checks the rounding helper on its own. The fixture puts the chip on the bus before
 * each test, chip() commands set its physical values or a fault, and the code under test has to
 * bring them back. The sensor tests follow two views of one reading, the fresh values and the
 * stored ones, which move only past a threshold.
 */
#include "SensorSim.h"

#include "gpio/sensor/Bme280Glue.h"
#include "gpio/sensor/VeskSensorBME280.h"
#include "gpio/sensor/VeskSensorSmartSocketAtTiny24.h"
#include "records/SensorTextIdConst.h"

namespace {

using T = SensorTextIdConst;

class Bme280Test : public SensorSim {
protected:
    void SetUp() override
    {
        SensorSim::SetUp();
        present(0x76);
    }
    void setValues(double t, double h, double p)
    {
        chip(0x76, "set temperature " + std::to_string(t));
        chip(0x76, "set humidity " + std::to_string(h));
        chip(0x76, "set pressure " + std::to_string(p));
    }
};

TEST_F(Bme280Test, PhysicalValuesComeBackThroughTheKit)
{
    struct Case {
        double t, h, p;
    } cases[] = {
        { 23.5, 45.0, 101325.0 },
        { -10.25, 12.5, 90000.0 },
        { 55.0, 88.0, 108000.0 },
        { 0.0, 0.5, 30500.0 },
    };
    ASSERT_EQ(0, openBme280("/dev/i2c-1"));
    for (const Case& c : cases) {
        setValues(c.t, c.h, c.p);
        Bme280Data sample {};
        ASSERT_TRUE(readBme280Sample(sample));
        // The sample holds scaled integers: 23.5 degrees is 2350, 45 %RH is 46080 (45 * 1024) and
        // 101325 Pa is 10132500. The temperature tolerance therefore allows one count of error.
        EXPECT_NEAR(c.t, sample.temperature * 0.01, 0.011) << c.t;
        EXPECT_NEAR(c.h, sample.humidity / 1024.0, 0.05) << c.h;
        EXPECT_NEAR(c.p, sample.pressure * 0.01, 2.0) << c.p;
    }
    closeBme280();
}

TEST_F(Bme280Test, OpenReportsEachFailingStep)
{
    chip(0x76, "fault probe");
    EXPECT_EQ(-3, openBme280("/dev/i2c-1")) << "wrong chip id";
    chip(0x76, "fault none");
    present(0x76, false);
    EXPECT_EQ(-3, openBme280("/dev/i2c-1")) << "nothing answers";
    closeBme280();
    unsetenv("VESK_ROOT");
    setenv("VESK_ROOT", (_root->dir() + "/missing").c_str(), 1);
    EXPECT_EQ(-1, openBme280("/dev/i2c-1"));
    // The variable belongs to the whole process and outlives this test, so it has to point at the
    // real root again.
    setenv("VESK_ROOT", _root->dir().c_str(), 1);
}

TEST_F(Bme280Test, SensorReportsFreshValuesAndStoresThemRounded)
{
    SensorThresholds thresholds;
    thresholds.temperature = 1.0;
    thresholds.humidity = 1.0;
    thresholds.pressure = 10.0;
    VeskSensorBME280 sensor(3, thresholds);
    ASSERT_EQ(0, sensor.init());
    setValues(21.0, 40.3, 100000.0);

    SensorValueMap fresh;
    ASSERT_EQ(0, sensor.getInfo(fresh, false));
    ASSERT_EQ(3u, fresh.size());
    EXPECT_NEAR(21.0, fresh[T::temperature], 0.011);
    EXPECT_TRUE(sensor.isChanged());
    EXPECT_FALSE(sensor.isChanged()) << "asking clears the flag";

    SensorValueMap stored;
    ASSERT_EQ(0, sensor.getInfo(stored, true));
    // Stored values are rounded to two decimals and fresh ones are not, so the fresh value is
    // rounded here before comparing.
    for (const auto& v : fresh)
        EXPECT_DOUBLE_EQ(roundTo2Decimals(v.second), stored[v.first]) << v.first;

    // Moves within the thresholds keep the stored values and raise nothing.
    setValues(21.5, 40.8, 100009.0);
    ASSERT_EQ(0, sensor.getInfo(fresh, false));
    EXPECT_NEAR(21.5, fresh[T::temperature], 0.011);
    EXPECT_FALSE(sensor.isChanged());
    ASSERT_EQ(0, sensor.getInfo(stored, true));
    EXPECT_NEAR(21.0, stored[T::temperature], 0.011);

    // Changes are measured from the stored value, not the last reading: 22.5 - 21.0 = 1.5 exceeds
    // 1.0, while 22.5 - 21.5 would not. Humidity is still within its own threshold and keeps 40.3.
    setValues(22.5, 40.8, 100009.0);
    ASSERT_EQ(0, sensor.getInfo(fresh, false));
    EXPECT_TRUE(sensor.isChanged());
    ASSERT_EQ(0, sensor.getInfo(stored, true));
    EXPECT_NEAR(22.5, stored[T::temperature], 0.011);
    EXPECT_NEAR(40.3, stored[T::humidity], 0.05);
}

TEST_F(Bme280Test, AFailedReadSilencesTheSensorUntilItIsRecreated)
{
    VeskSensorBME280 sensor(3, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    // Set after init(), which needs good answers, so that only the read fails.
    chip(0x76, "fault ones");
    SensorValueMap values;
    EXPECT_EQ(-1, sensor.getInfo(values, false));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(-1, sensor.getErrorCode());
    chip(0x76, "fault none");
    // The chip answers correctly again here, yet the object stays at -1: the failure is kept in
    // the object.
    EXPECT_EQ(-1, sensor.getInfo(values, true));
    EXPECT_TRUE(values.empty());

    present(0x76, false);
    VeskSensorBME280 absent(3, SensorThresholds {});
    EXPECT_EQ(-1, absent.init());
}

TEST(RoundTo2Decimals, TruncatesTowardZeroAfterAddingAHalf)
{
    // 21.456 gives 2145.6 + 0.5 = 2146.1, cut to 2146; 21.454 gives 2145.9, cut to 2145.
    EXPECT_DOUBLE_EQ(21.46, roundTo2Decimals(21.456));
    EXPECT_DOUBLE_EQ(21.45, roundTo2Decimals(21.454));
    EXPECT_DOUBLE_EQ(-21.45, roundTo2Decimals(-21.456)) << "x*100+0.5 = -2145.1 truncates to -2145";
}

} // namespace
