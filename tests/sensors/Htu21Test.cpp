/*
 * Checks the HTU21 sensor object against a simulated chip at 0x40, from the raw words on the bus
 * to the values, the change flag and the error code. Commands set either raw words or physical
 * values, and getInfo() turns the chip's answer into a value map. The object carries its stored
 * values and its error from call to call, so tests that need a clean start create a new one.
 */
#include "SensorSim.h"

#include "gpio/sensor/VeskSensorHTU21.h"
#include "records/SensorTextIdConst.h"

namespace {

using T = SensorTextIdConst;

class Htu21Test : public SensorSim {
protected:
    void SetUp() override
    {
        SensorSim::SetUp();
        present(0x40);
    }
};

TEST_F(Htu21Test, RawWordsConvertAsTheDatasheetSays)
{
    // Temperature is -46.85 + 175.72 * raw / 65536 and humidity -6 + 125 * raw / 65536, with the
    // two lowest bits cleared first. 0x665F becomes 0x665C = 26204, which gives 23.41; humidity
    // 0x0002 becomes 0, which gives -6.
    struct Case {
        const char* rawT;
        const char* rawH;
        double temperature;
        double humidity;
    } cases[] = {
        { "0x665C", "0x7C82", 23.41, 54.8 },
        { "0x665F", "0x7C80", 23.41, 54.8 }, // status bits cleared
        { "0x0000", "0x0002", -46.85, -6.0 },
    };
    for (const Case& c : cases) {
        chip(0x40, std::string("raw temperature ") + c.rawT);
        chip(0x40, std::string("raw humidity ") + c.rawH);
        // A new object per case has no stored values from the case before that could be reported
        // in place of the new ones.
        VeskSensorHTU21 sensor(2, SensorThresholds {});
        ASSERT_EQ(0, sensor.init());
        SensorValueMap values;
        ASSERT_EQ(0, sensor.getInfo(values, false));
        EXPECT_NEAR(c.temperature, values[T::temperature], 0.005) << c.rawT;
        EXPECT_NEAR(c.humidity, values[T::humidity], 0.05) << c.rawH;
    }
}

TEST_F(Htu21Test, PhysicalValuesComeBack)
{
    VeskSensorHTU21 sensor(2, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    for (double t : { -20.0, 0.0, 24.7, 80.0 }) {
        chip(0x40, "set temperature " + std::to_string(t));
        chip(0x40, "set humidity " + std::to_string(50 + t / 2));
        SensorValueMap values;
        ASSERT_EQ(0, sensor.getInfo(values, false));
        // With two bits cleared, one step is 4 counts: about 0.011 degrees and 0.008 %RH, so the
        // tolerances leave room for rounding.
        EXPECT_NEAR(t, values[T::temperature], 0.02);
        EXPECT_NEAR(50 + t / 2, values[T::humidity], 0.04);
    }
}

TEST_F(Htu21Test, AMoveOfExactlyTheThresholdIsNoChange)
{
    // Humidity words 0x7C80 and 0x7D80: the same conversion the driver uses.
    auto humidity
        = [](int raw) { return static_cast<double>(-6.0f + 125.0f * static_cast<float>(raw / 65536.0)); };
    SensorThresholds thresholds;
    thresholds.temperature = 100;
    // The words are 256 counts apart, about 0.488 %RH. Using the driver's float arithmetic makes
    // the threshold equal to the move bit for bit; a rounded constant would miss the edge.
    thresholds.humidity = humidity(0x7D80) - humidity(0x7C80);
    VeskSensorHTU21 sensor(2, thresholds);
    ASSERT_EQ(0, sensor.init());
    SensorValueMap values;
    chip(0x40, "raw humidity 0x7C80");
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_TRUE(sensor.isChanged());
    chip(0x40, "raw humidity 0x7D80");
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_FALSE(sensor.isChanged());
    EXPECT_DOUBLE_EQ(humidity(0x7C80), values[T::humidity]) << "stored value is reported";
    // One step further, 260 counts or about 0.496 %RH from the stored value, is enough to count as
    // a change.
    chip(0x40, "raw humidity 0x7D84");
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_TRUE(sensor.isChanged());
    EXPECT_DOUBLE_EQ(humidity(0x7D84), values[T::humidity]);
}

TEST_F(Htu21Test, BadAnswersGiveAnEmptyReadingAndAnError)
{
    for (const char* fault : { "fault crc", "fault ones", "absent" }) {
        chip(0x40, "fault none");
        present(0x40);
        VeskSensorHTU21 sensor(2, SensorThresholds {});
        ASSERT_EQ(0, sensor.init());
        if (std::string(fault) == "absent")
            present(0x40, false);
        else
            chip(0x40, fault);
        SensorValueMap values;
        // The failing call itself returns 0 with an empty map, and only the error code tells of
        // it. Later calls return -1, even once the chip has recovered.
        EXPECT_EQ(0, sensor.getInfo(values, false)) << fault;
        EXPECT_TRUE(values.empty()) << fault;
        EXPECT_EQ(-1, sensor.getErrorCode()) << fault;
        chip(0x40, "fault none");
        present(0x40);
        EXPECT_EQ(-1, sensor.getInfo(values, true)) << "silent until recreated";
    }
}

} // namespace
