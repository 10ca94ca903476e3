/*
 * Checks which pin each output code drives and that the codes 0 to 3 go to the relay object
 * instead of a pin. Pins are first put into the state opposite to the expected one, so that a
 * missing write shows as clearly as a wrong one.
 */
#include "FakeDevice.h"
#include "SimFixture.h"

#include "gpio/VeskBlinkingLedSmartSocketAtTiny24.h"
#include "gpio/VeskButtonSmartSocketAtTiny24.h"
#include "platform/wiringpi/OrangePiZeroPins.h"

#include <gtest/gtest.h>

namespace {

const int kOutputPins[] = { 0, 1, 2, 7, 15, 16 };

class OutputsTest : public SimFixture {
protected:
    void setAllHigh() const
    {
        for (int p : kOutputPins)
            setPin(p, 1);
    }
    void expectAllLow() const
    {
        for (int p : kOutputPins)
            EXPECT_EQ(0, pin(p)) << "pin " << p;
    }
};

TEST_F(OutputsTest, PinsAreOutputsAndLowFromConstructionToDestruction)
{
    // Raised first, so that the low levels found afterwards must come from the constructor; the
    // same is done again before destruction.
    setAllHigh();
    {
        VeskBlinkingLedSmartSocketAtTiny24 led;
        expectAllLow();
        // The file is named by GPIO line, not by pin number, hence the translation. Only three
        // characters are compared because more, such as a newline, may follow.
        for (int p : kOutputPins)
            EXPECT_EQ("out",
                _root
                    ->readFile(
                        "/sys/class/gpio/gpio" + std::to_string(OrangePiZeroPins::line(p)) + "/direction")
                    .substr(0, 3));
        setAllHigh();
    }
    expectAllLow();
}

TEST_F(OutputsTest, CodesDriveTheirPins)
{
    struct Case {
        int code;
        int pin;
        int value;
    };
    const Case cases[] = { { 4, 2, 1 }, { 5, 2, 0 }, { 6, 0, 1 }, { 7, 0, 0 }, { 8, 1, 1 }, { 9, 1, 0 },
        { 10, 16, 0 }, { 11, 16, 1 }, { 12, 15, 0 }, { 13, 15, 1 }, { 14, 7, 0 }, { 15, 7, 1 } };
    VeskBlinkingLedSmartSocketAtTiny24 led;
    for (const Case& c : cases) {
        // The pin under test starts at the opposite level and the others low: for code 5, pin 2
        // starts at 1 and must fall to 0 while the rest stay at 0.
        for (int p : kOutputPins)
            setPin(p, p == c.pin ? !c.value : 0);
        led.set(c.code);
        for (int p : kOutputPins)
            EXPECT_EQ(p == c.pin ? c.value : 0, pin(p)) << "code " << c.code << " pin " << p;
    }
}

TEST_F(OutputsTest, UnknownCodesAndRelayCodesWithoutRelayObjectDoNothing)
{
    VeskBlinkingLedSmartSocketAtTiny24 led;
    // With every pin high, a stray low write would be seen. The codes 0 to 3 must not reach the
    // board either while no relay object is set.
    setAllHigh();
    for (int code : { -1, 16, 100, 0, 1, 2, 3 })
        led.set(code);
    for (int p : kOutputPins)
        EXPECT_EQ(1, pin(p));
    EXPECT_TRUE(transfers().empty());
}

TEST_F(OutputsTest, RelayCodesGoToTheRelayObject)
{
    FakeDevice device;
    VeskButtonSmartSocketAtTiny24 button(&device);
    VeskBlinkingLedSmartSocketAtTiny24 led;
    led.setButton(&button);
    // Five calls give four frames, because repeating code 1 asks for the state relay 1 already
    // has.
    led.set(1);
    led.set(1);
    led.set(2);
    led.set(3);
    led.set(0);
    EXPECT_EQ((std::vector<std::string> { "01 01 00", "01 02 03", "01 03 02", "01 00 01" }), boardFrames());
}

} // namespace
