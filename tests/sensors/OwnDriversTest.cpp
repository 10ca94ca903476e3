/*
 * Runs hardware drivers against simulated I2C chips and checks both the values they hand back and
 * the exact bytes they put on the bus. A test makes its chip present, initializes a driver, sets
 * the chip's state or a fault through the control channel, then calls getInfo or setData. The
 * simulator's transfer log builds up over a whole test, so frame lists include what earlier steps
 * wrote. Drivers report trouble in different ways, through the return value, the error code, an
 * empty map or a marker value, and the tests pin down which one applies.
 */
#include "SensorSim.h"

#include "gpio/sensor/Ezo_board.h"
#include "gpio/sensor/SimpleChips.h"
#include "gpio/sensor/VeskSensorADS1115.h"
#include "gpio/sensor/VeskSensorBH1750.h"
#include "gpio/sensor/VeskSensorEZOHUM.h"
#include "gpio/sensor/VeskSensorEZOPH.h"
#include "gpio/sensor/VeskSensorINA219.h"
#include "gpio/sensor/VeskSensorMCP23017.h"
#include "gpio/sensor/VeskSensorMCP4725.h"
#include "gpio/sensor/VeskSensorVl53l0x.h"
#include "gpio/sensor/Vl53l0x.h"
#include "records/SensorTextIdConst.h"

namespace {

using T = SensorTextIdConst;
using Bytes = std::vector<uint8_t>;

// Adds a write-only view of the transfer log, since most byte checks here concern what a driver
// sent.
class OwnDriversTest : public SensorSim {
protected:
    // Write frames to an address, in order.
    std::vector<Bytes> writes(int address) const
    {
        // Refused writes are kept too, because only the kind is tested and not the transfer's ok
        // flag.
        std::vector<Bytes> frames;
        for (const Transfer& t : transfers(address))
            if (t.kind == 'W')
                frames.push_back(t.bytes);
        return frames;
    }
};

TEST_F(OwnDriversTest, Bh1750CountsAreTheBrightness)
{
    present(0x23);
    // The expected brightness is the chip's raw count, not lux: the count is 1.2 per lux, so 100
    // lux gives 120. The raw rows set the count itself; 0x1234 would expose swapped bytes and
    // 0xFFFF a count read as signed.
    struct Case {
        const char* command;
        int count;
    } cases[] = { { "set lux 100", 120 }, { "set lux 0", 0 }, { "raw lux 0xFFFF", 65535 },
        { "raw lux 0x1234", 0x1234 } };
    VeskSensorBH1750 sensor(5, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    for (const Case& c : cases) {
        chip(0x23, c.command);
        EXPECT_EQ(c.count, readBh1750("/dev/i2c-1", 0x23)) << c.command;
        SensorValueMap values;
        // With false the driver takes a new reading; true asks for what it has stored, although
        // some drivers measure in both cases.
        ASSERT_EQ(0, sensor.getInfo(values, false));
        EXPECT_EQ(c.count, values[T::brightness]) << c.command;
        EXPECT_TRUE(sensor.isChanged());
    }
    EXPECT_EQ((Bytes { 0x10 }), writes(0x23).back()) << "continuous high resolution";

    present(0x23, false);
    EXPECT_EQ(-3, readBh1750("/dev/i2c-1", 0x23));
    SensorValueMap values;
    // The free function reports the silent chip with -3, while the driver returns 0 and shows the
    // failure through an empty map and error code -1. A caller that tests only the return value
    // would miss it.
    EXPECT_EQ(0, sensor.getInfo(values, false));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(-1, sensor.getErrorCode());
    present(0x23);
    EXPECT_EQ(0, sensor.getInfo(values, false)) << "retried on the next call";
    EXPECT_EQ(1u, values.size());
    EXPECT_EQ(0, sensor.getErrorCode());
}

TEST_F(OwnDriversTest, Mcp4725TakesVoltagesUpTo3v3)
{
    present(0x60);
    VeskSensorMCP4725 sensor(18, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    // The rows share one driver and run in order, which is what makes the second 3.3 a repeat.
    // After the command byte comes a 12-bit count, left-aligned: 3.3 V is 4095, sent as FF F0, and
    // 1.65 V is 2047.5, cut to 2047 and sent as 7F F0.
    struct Case {
        const char* text;
        int result;
        Bytes frame; // empty: nothing written
    } cases[] = {
        { "3.3", 0, { 0x40, 0xFF, 0xF0 } },
        { "3.3", 0, {} }, // the same text again
        { "1.65", 0, { 0x40, 0x7F, 0xF0 } },
        { "0", 0, { 0x40, 0x00, 0x00 } },
        { "3.4", -1, {} },
        { "-0.1", -1, {} },
        { "volts", -1, {} },
    };
    for (const Case& c : cases) {
        // Comparing counts tells a skipped write from one that sent the same bytes again; looking
        // at the last frame could not.
        size_t before = writes(0x60).size();
        EXPECT_EQ(c.result, sensor.setData(c.text, "")) << c.text;
        std::vector<Bytes> after = writes(0x60);
        if (c.frame.empty()) {
            EXPECT_EQ(before, after.size()) << c.text;
        } else {
            ASSERT_EQ(before + 1, after.size()) << c.text;
            EXPECT_EQ(c.frame, after.back()) << c.text;
        }
    }
    SensorValueMap values;
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_DOUBLE_EQ(0.0, values[T::dacOut01]) << "the last accepted voltage";
    EXPECT_TRUE(sensor.isChanged());

    present(0x60, false);
    // The text must be in range and differ from the last accepted one, or no write would be tried
    // and nothing could fail. The call still returns 0.
    EXPECT_EQ(0, sensor.setData("2.0", ""));
    EXPECT_EQ(-1, sensor.getErrorCode()) << "the failed write becomes the error code";
}

TEST_F(OwnDriversTest, Mcp23017WritesThePortsFromTheirTexts)
{
    present(0x20);
    VeskSensorMCP23017 sensor(16, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    // The first text is for port A and the second for port B; the empty one causes no write. Of
    // these keys just A0 sets a bit, giving 0x01: A3 is false, and B1, A9 and x name no pin of
    // port A. The exact frame list also shows that init wrote nothing.
    EXPECT_EQ(0, sensor.setData(R"({"A0":"true","A3":"false","B1":"true","A9":"true","x":"true"})", ""));
    EXPECT_EQ((std::vector<Bytes> { { 0x00, 0x00 }, { 0x12, 0x01 } }), writes(0x20));
    // Port B now gets its direction frame and then its output frame. B7 is bit 7, so the output
    // byte is 0x80, which the simulator shows as 128.
    EXPECT_EQ(0,
        sensor.setData(R"({"A0":"true","A3":"false","B1":"true","A9":"true","x":"true"})",
            R"({"B7":"true","B0":"false"})"));
    EXPECT_EQ(
        (std::vector<Bytes> { { 0x00, 0x00 }, { 0x12, 0x01 }, { 0x01, 0x00 }, { 0x13, 0x80 } }), writes(0x20))
        << "an unchanged port text is not written again";
    EXPECT_NE(std::string::npos, ctl("dev 1 0x20 get").find("portb 128\n"));

    SensorValueMap values;
    // Each of the 16 pins gets an entry, with 3.3 for a high output and 0 for a low one, including
    // pins that no text mentioned.
    ASSERT_EQ(0, sensor.getInfo(values, true));
    EXPECT_EQ(16u, values.size());
    EXPECT_DOUBLE_EQ(3.3, values[T::GPA0]);
    EXPECT_DOUBLE_EQ(0.0, values[T::GPA3]);
    EXPECT_DOUBLE_EQ(0.0, values[T::GPB1]) << "a port B key in the port A text is ignored";
    EXPECT_DOUBLE_EQ(3.3, values[T::GPB7]);
}

TEST_F(OwnDriversTest, Ads1115ConvertsEveryInput)
{
    present(0x48);
    VeskSensorADS1115 sensor(17, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    EXPECT_TRUE(sensor.isRealTime());
    chip(0x48, "set ain0 0.5");
    chip(0x48, "set ain1 1.25");
    chip(0x48, "set ain2 3.3");
    chip(0x48, "set ain3 3.6");
    SensorValueMap values;
    ASSERT_EQ(0, sensor.getInfo(values, true)) << "always a fresh conversion";
    EXPECT_NEAR(0.5, values[T::adcIn01], 0.0002);
    EXPECT_NEAR(1.25, values[T::adcIn02], 0.0002);
    EXPECT_NEAR(3.3, values[T::adcIn03], 0.0002);
    EXPECT_DOUBLE_EQ(0.0, values[T::adcIn04]) << "above 3.5 V reads 0";
    // Three-byte writes carry a register number and a 16-bit configuration; the size test drops
    // shorter writes. Each input needs its own conversion, and the upper digit of the second byte
    // runs from C to F for inputs 0 to 3.
    std::vector<Bytes> frames;
    for (const Transfer& t : transfers(0x48))
        if (t.kind == 'W' && t.bytes.size() == 3)
            frames.push_back(t.bytes);
    EXPECT_EQ(
        (std::vector<Bytes> { { 1, 0xC3, 1 }, { 1, 0xD3, 1 }, { 1, 0xE3, 1 }, { 1, 0xF3, 1 } }), frames);

    // The difference is now 0.5 - 0.75 = -0.25 V. At 0.125 mV per step that is -2000, which as an
    // unsigned 16-bit count is 63536, or about 7.94 V.
    chip(0x48, "set ain1 0.75");
    EXPECT_GT(readAds1115Channel(4), 4.096f) << "AIN0 - AIN1 is negative: read as unsigned";
    // The log still holds the four earlier configuration frames, so the refilled list is judged by
    // its last entry.
    frames.clear();
    for (const Transfer& t : transfers(0x48))
        if (t.kind == 'W' && t.bytes.size() == 3)
            frames.push_back(t.bytes);
    EXPECT_EQ((Bytes { 1, 0x83, 1 }), frames.back());

    present(0x48, false);
    // This driver does return -1 when its chip is silent. The map is the one filled earlier, so
    // -1.0 shows that the old 0.5 was overwritten and not left to look current.
    ASSERT_EQ(-1, sensor.getInfo(values, false));
    EXPECT_DOUBLE_EQ(-1.0, values[T::adcIn01]);
}

TEST_F(OwnDriversTest, Ina219CalibratesAndScalesForBothShunts)
{
    // The step follows from the calibration and the shunt as 0.04096 / (calibration x ohms). For
    // type 19, 0x1062 is 4194 and the shunt is 0.1 ohm, which gives 0.0977 mA.
    struct Case {
        int type;
        int address;
        uint8_t flag;
        Bytes calibration;
        double volts, milliamps;
        double currentStep; // mA per current register step
    } cases[] = {
        { 19, 0x41, 1, { 0x05, 0x10, 0x62 }, 12.0, 1500.0, 0.0977 },
        { 20, 0x42, 0, { 0x05, 0x41, 0x8A }, 5.2, 15000.0, 0.611 },
    };
    for (const Case& c : cases) {
        present(c.address);
        chip(c.address, "set voltage " + std::to_string(c.volts));
        chip(c.address, "set current " + std::to_string(c.milliamps));
        // The driver is told a type and a flag but no address, so the chip made present above must
        // sit where that pair leads.
        VeskSensorINA219 sensor(c.type, SensorThresholds {}, c.flag);
        ASSERT_EQ(0, sensor.init());
        EXPECT_EQ(0, sensor.getErrorCode());
        std::vector<Bytes> frames = writes(c.address);
        // Stops the test on a short list, because the checks below index the first three frames.
        ASSERT_GE(frames.size(), 3u);
        EXPECT_EQ((Bytes { 0x00, 0x00, 0x0F }), frames[0]) << "reset";
        EXPECT_EQ(c.calibration, frames[1]);
        EXPECT_EQ((Bytes { 0x00, 0x19, 0x9F }), frames[2]);

        SensorValueMap values;
        ASSERT_EQ(0, sensor.getInfo(values, false));
        EXPECT_NEAR(c.volts, values[T::voltage], 0.004);
        // One shunt step is 10 uV; the current follows through the calibration.
        EXPECT_NEAR(c.milliamps, values[T::current], c.currentStep * 2 + c.milliamps * 0.0005);
        // Type 19 has a 0.1 ohm shunt and type 20 one of 0.004 ohm: 1500 mA gives 150 mV and 15000
        // mA gives 60 mV. The tolerance of 0.011 mV is just over one 10 uV step.
        double shuntMillivolts = c.milliamps * (c.type == 19 ? 0.1 : 0.004);
        EXPECT_NEAR(shuntMillivolts, values[T::shunt_voltage], 0.011);
        // One power step is 20 current steps, hence the second term. For the first row, 12 V x
        // 1500 mA is 18000 mW with a tolerance of 36 + 1.95 mW.
        EXPECT_NEAR(
            c.volts * c.milliamps, values[T::power], c.volts * c.milliamps * 0.002 + 20 * c.currentStep);
        EXPECT_EQ(c.type == 19 ? "INA219_41h" : "INA219_42h", sensor.getName());
        EXPECT_TRUE(sensor.isChanged());

        present(c.address, false);
        // The return value stays 0 and the map still has its four entries, so the error code is
        // what tells a caller that the chip is gone.
        EXPECT_EQ(0, sensor.getInfo(values, false)) << "keeps reading";
        EXPECT_EQ(-1, sensor.getErrorCode());
        EXPECT_EQ(4u, values.size());
    }
}

TEST_F(OwnDriversTest, EzoStatusBytesBecomeErrorCodes)
{
    present(0x63);
    EzoI2cPH board("/dev/i2c-1", 0x63);
    // The status bytes 2, 254 and 255 become codes 1, 2 and 3. The closing "none" row shows that a
    // good answer clears the code left by the row before.
    struct Case {
        const char* fault;
        int error;
    } cases[] = { { "none", 0 }, { "status2", 1 }, { "status254", 2 }, { "status255", 3 }, { "none", 0 } };
    for (const Case& c : cases) {
        chip(0x63, std::string("fault ") + c.fault);
        // Starts outside the pH scale, so the 7.0 below must come from the chip.
        float pH = -1;
        EXPECT_EQ(c.error, board.readPH(pH)) << c.fault;
        if (c.error == 0) {
            EXPECT_FLOAT_EQ(7.0f, pH);
            EXPECT_EQ("7.000", board.getLastResponse());
        }
    }
    board.sendCommand("Cal,mid,7.00");
    EXPECT_EQ(4, board.receiveReadCommand()) << "no read was issued";
    Bytes command = writes(0x63).back();
    EXPECT_EQ("Cal,mid,7.00", std::string(command.begin(), command.end())) << "sent without its terminator";
    // The 4 expected below is left over from receiveReadCommand above, so these steps cannot be
    // reordered.
    present(0x63, false);
    float pH = 0;
    EXPECT_EQ(4, board.readPH(pH)) << "an unanswered read keeps the previous code";
}

TEST_F(OwnDriversTest, EzoPhRetriesPendingAnswersTwice)
{
    present(0x63);
    SensorThresholds thresholds;
    // A change of 0.05, from 6.5 to 6.55, stays under this threshold, so the driver goes on
    // reporting 6.5.
    thresholds.pH = 0.1;
    VeskSensorEZOPH sensor(6, thresholds);
    ASSERT_EQ(0, sensor.init());
    chip(0x63, "set ph 6.5");
    SensorValueMap values;
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_NEAR(6.5, values[T::ph], 1e-6);
    EXPECT_TRUE(sensor.isChanged());
    chip(0x63, "set ph 6.55");
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_NEAR(6.5, values[T::ph], 1e-6) << "within the threshold";

    chip(0x63, "fault status254");
    // Two pending answers in a row are bridged with the stored value. The third empties the map
    // and sets the error code, though getInfo still returns 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_EQ(0, sensor.getInfo(values, false));
        EXPECT_NEAR(6.5, values[T::ph], 1e-6) << "stored value while pending";
    }
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(-1, sensor.getErrorCode());

    // A new driver is needed because the first has already used up its two tolerated answers.
    // Status 2, unlike the pending status 254, gets no such grace.
    VeskSensorEZOPH failing(6, thresholds);
    ASSERT_EQ(0, failing.init());
    chip(0x63, "fault status2");
    ASSERT_EQ(0, failing.getInfo(values, false));
    EXPECT_EQ(-1, failing.getErrorCode()) << "a failure at once";
}

TEST_F(OwnDriversTest, EzoHumidityRejectsSingleFieldsAndJumps)
{
    present(0x6F);
    VeskSensorEZOHUM sensor(7, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    EXPECT_EQ(2u, writesStartingWith(0x6F, { 'O', ',' })) << "temperature and humidity outputs enabled";
    chip(0x6F, "set humidity 120");
    chip(0x6F, "set temperature 21.5");
    SensorValueMap values;
    ASSERT_EQ(0, sensor.getInfo(values, false));
    EXPECT_DOUBLE_EQ(100.0, values[T::humidity]) << "capped";
    EXPECT_NEAR(21.5, values[T::temperature], 1e-5);

    chip(0x6F, "set humidity 60");
    chip(0x6F, "set temperature 62.5");
    // Each round compares 62.5 with the accepted 21.5. A rejected temperature is not stored, or
    // the second round would see no jump and pass. The error code stays 0 throughout.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(-1, sensor.getInfo(values, false)) << "a jump of 41 degrees";
        EXPECT_TRUE(values.empty());
    }
    EXPECT_EQ(0, sensor.getErrorCode());

    // 22 is close to the accepted 21.5, which rules out the jump check as the reason for the -1
    // that follows.
    chip(0x6F, "set temperature 22");
    chip(0x6F, "fault single");
    EXPECT_EQ(0, sensor.getInfo(values, false));
    EXPECT_EQ(0, sensor.getInfo(values, false));
    EXPECT_EQ(-1, sensor.getInfo(values, false)) << "third single-field answer";
    EXPECT_TRUE(values.empty());
}

TEST_F(OwnDriversTest, Vl53l0xRangesAndTimeouts)
{
    present(0x29);
    // Returns 1 on success, unlike the drivers' init. These functions take no handle, so they
    // share one state and each init here is paired with a close.
    ASSERT_EQ(1, vl53l0xInit(1, 0x29, 1));
    int model = 0, revision = 0;
    vl53l0xGetModel(&model, &revision);
    EXPECT_EQ(0xEE, model);
    chip(0x29, "set distance 432");
    EXPECT_EQ(432, vl53l0xReadDistance());
    chip(0x29, "fault noresult");
    chip(0x29, "set distance 100");
    // A measurement that starts but yields no result reads 65535, while one that cannot start
    // reads -1.
    EXPECT_EQ(65535, vl53l0xReadDistance());
    chip(0x29, "fault nostart");
    EXPECT_EQ(-1, vl53l0xReadDistance());
    vl53l0xClose();

    chip(0x29, "fault spad");
    EXPECT_EQ(1, vl53l0xInit(1, 0x29, 1)) << "goes on without SPAD information";
    vl53l0xClose();
    chip(0x29, "fault none");

    // Accepted distances run from 31 to 999 mm: both 30 and 1000 come back as 1001, the marker for
    // no usable distance, and do not count as a change.
    struct Case {
        double mm;
        int reported;
        bool changed;
    } cases[] = { { 500, 500, true }, { 30, 1001, false }, { 1000, 1001, false }, { 31, 31, true } };
    VeskSensorVl53l0x sensor(1, SensorThresholds {});
    ASSERT_EQ(0, sensor.init());
    ASSERT_EQ(0, sensor.getErrorCode());
    sensor.isChanged();
    for (const Case& c : cases) {
        chip(0x29, "set distance " + std::to_string(c.mm));
        SensorValueMap values;
        ASSERT_EQ(0, sensor.getInfo(values, true)) << "always measures";
        EXPECT_EQ(c.reported, values[T::distance]) << c.mm;
        EXPECT_EQ(c.changed, sensor.isChanged()) << c.mm;
    }

    // The two readings of one call, 200 ms apart, must agree within 30 mm.
    for (double drift : { 40.0, -30.0, 29.0 }) {
        chip(0x29, "set distance 500");
        chip(0x29, "set drift " + std::to_string(drift));
        SensorValueMap values;
        ASSERT_EQ(0, sensor.getInfo(values, false));
        // -30 is refused, so a difference of exactly 30 already counts as disagreement. At a drift
        // of 29 the result is the 500 that was set, not 529.
        EXPECT_EQ(drift == 29.0 ? 500 : 1001, values[T::distance]) << drift;
    }
    chip(0x29, "set drift 0");

    present(0x29, false);
    // init returning 0 does not mean the chip was found; the error code has to be checked as well.
    VeskSensorVl53l0x absent(1, SensorThresholds {});
    EXPECT_EQ(0, absent.init()) << "kept, with an error the hub acts on";
    EXPECT_EQ(-1, absent.getErrorCode());
}

} // namespace
