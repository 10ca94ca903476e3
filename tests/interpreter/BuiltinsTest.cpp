// Every builtin through a script, against the manager service on a private bus.
#include "central/GpioInfoStore.h"
#include "central/HttpdInfoStore.h"
#include "central/NotificationInfoStore.h"
#include "central/SensorDataInfoStore.h"
#include "central/SocialMediaInfoStore.h"
#include "common/veskEncry.h"
#include "interpreter/GpioBinding.h"
#include "interpreter/Interpreter.h"
#include "interpreter/ScriptConfiguration.h"
#include "records/JsonHttpd.h"
#include "records/JsonHttpdDeviceInfo.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>

namespace {

using N = SensorNameConst;
using K = SensorTextIdConst;
// What a failed builtin returns. It is an ordinary number to the interpreter, so arithmetic goes
// on with it, as the test without NTP shows.
const double errorValue = GpioBinding::errorValue;

// Builtins that take JSON get it in this form here, since base64 contains no quotes that would end
// the script's string literal.
std::string b64(const std::string& text)
{
    return veskEncry::base64Encode(text);
}

// Gives each test a new root, a reset bus and a newly connected binding, with sensors enabled,
// relays 2 and 4 on, the other four off, and one report from all sensors. Scripts go in through
// run() or call(); their effects are read back through item(), text(), relayStates() and
// newSignals().
class BuiltinsTest : public ::testing::Test {
protected:
    // The scale is in the environment before the shared bus is asked for, so that anything started
    // by that call inherits it. At 0.001 an hour lasts 3.6 s.
    static void SetUpTestSuite()
    {
        setenv("VESK_TIME_SCALE", "0.001", 1);
        PrivateBus::shared();
    }

    void SetUp() override
    {
        root = std::make_unique<TestRoot>();
        PrivateBus::shared().reset();
        binding = std::make_unique<GpioBinding>();
        ASSERT_TRUE(binding->isConnected());
        // The configuration is a singleton that outlives the test, and the delay test switches
        // this off, so it is set again each time.
        ScriptConfiguration::getInstance()->blocklyEnabled = true;
        binding->getGpioInfoStore()->setSensorEnabled(true);
        // Text 8 holds the NTP state that the clock builtins depend on. The last argument is the
        // length of the text, 4 for "true" and 5 for "false".
        binding->setText(8, "true", 4);
        setButtons({ "false", "true", "false", "true", "false", "false" });
        PrivateBus::shared().reset();
        // reset() cleared the fixture items: write them again, journal last.
        binding->getGpioInfoStore()->setSensorEnabled(true);
        binding->setText(8, "true", 4);
        setButtons({ "false", "true", "false", "true", "false", "false" });
        publishSensors(allSensors());
        clearJournal();
    }

    // The binding goes before the root, so that it is never left running without the directory it
    // works in.
    void TearDown() override
    {
        binding.reset();
        root.reset();
    }

    // Moves a mark and leaves the journal itself alone: newSignals() returns what was added after
    // this point.
    void clearJournal() { journalSeen = PrivateBus::shared().journal().size(); }
    std::vector<std::string> newSignals()
    {
        // Reading does not move the mark, so a second call returns the same signals again. The
        // minimum covers a journal that a bus reset made shorter than the mark: with the mark at
        // 12 and 3 entries left the result is empty, not a range starting past the end.
        auto all = PrivateBus::shared().journal();
        return std::vector<std::string>(all.begin() + std::min(journalSeen, all.size()), all.end());
    }

    // Each run has its own interpreter, so nothing defined in one script reaches the next.
    // Counters, variables and trigger states do carry over, because they live behind the binding.
    // A script that fails to run is reported here, and the caller still gets a number.
    double run(const std::string& script)
    {
        Interpreter interpreter;
        binding->registerBuiltins(interpreter);
        interpreter.setScript(script);
        double result = 0;
        EXPECT_EQ(0, interpreter.run(result)) << script;
        return result;
    }

    // (extern NAME)(NAME argument)
    double call(const std::string& name, const std::string& argument = "")
    {
        // call("WRITE_RELAY1", "1") runs "(extern WRITE_RELAY1)(WRITE_RELAY1 1)", and the result
        // is that of the last expression. The argument is pasted in as it stands, so a text
        // argument must bring its own quotes.
        return run("(extern " + name + ")(" + name + (argument.empty() ? "" : " " + argument) + ")");
    }

    // Drops the key. Where the key matters, as for the Wi-Fi name in item 409, a test must call
    // getItem() itself.
    std::string item(int id)
    {
        std::string key, value;
        binding->getItem(id, key, value);
        return value;
    }
    std::string text(int id)
    {
        std::string value;
        int length = 0;
        binding->getText(id, value, length);
        return value;
    }

    // The position becomes both group and id, so the first state belongs to relay 1 with group 0.
    // The list replaces the stored one: a shorter list removes relays.
    void setButtons(const std::vector<std::string>& states)
    {
        std::vector<JsonHttpd::JsonHttpdButton> buttons;
        for (std::size_t i = 0; i < states.size(); ++i) {
            JsonHttpd::JsonHttpdButton button;
            button.type = "button";
            button.text = "Relay";
            button.group = static_cast<int64_t>(i);
            button.id = static_cast<int64_t>(i);
            button.value = { states[i] };
            buttons.push_back(button);
        }
        binding->getGpioInfoStore()->setPhysButtons(buttons);
    }

    std::vector<std::string> relayStates()
    {
        std::vector<JsonHttpd::JsonHttpdButton> buttons;
        binding->getGpioInfoStore()->getPhysButtons(buttons);
        std::vector<std::string> states;
        // In list order, one state for each entry whatever its type. An entry without a value
        // appears as an empty string, so the positions still match.
        for (const auto& button : buttons)
            states.push_back(button.value.empty() ? "" : button.value.front());
        return states;
    }

    struct SensorSpec {
        std::string name;
        std::vector<std::pair<std::string, double>> readings;
    };

    // Temperatures run from 21 to 26 and humidities from 40 to 46 with no value used twice, so a
    // builtin that reads the wrong sensor returns a wrong number. Sensors that are compared with
    // each other must stay close: the sht3xd at 23 and 42 passes against the bme280 at 22 and 41.
    static std::vector<SensorSpec> allSensors()
    {
        return {
            { N::bme680,
                { { K::temperature, 21 }, { K::humidity, 40 }, { K::pressure, 1001 }, { K::iaq, 55 },
                    { K::co2, 600 } } },
            { N::bme280, { { K::temperature, 22 }, { K::humidity, 41 }, { K::pressure, 1002 } } },
            { N::sht3xd, { { K::temperature, 23 }, { K::humidity, 42 } } },
            { N::sht4xd, { { K::temperature, 24 }, { K::humidity, 43 } } },
            { N::sgp40, { { K::vocs, 30000 }, { K::vocIndex, 100 } } },
            { N::scd4x, { { K::temperature, 24.5 }, { K::humidity, 44 }, { K::co2, 700 } } },
            { N::pcf8591,
                { { K::adcIn01, 1.1 }, { K::adcIn02, 1.2 }, { K::adcIn03, 1.3 }, { K::adcIn04, 1.4 } } },
            { N::ads1115,
                { { K::adcIn01, 2.1 }, { K::adcIn02, 2.2 }, { K::adcIn03, 2.3 }, { K::adcIn04, 2.4 } } },
            { N::mcp23017, { { K::GPA0, 1 } } },
            { N::mcp4725, { { K::dacOut01, 3.3 } } },
            { N::htu21d, { { K::temperature, 25 }, { K::humidity, 45 } } },
            { N::ht1750, { { K::brightness, 300 } } },
            { N::ezopH, { { K::ph, 6.5 } } },
            { N::ezoHum, { { K::temperature, 26 }, { K::humidity, 46 } } },
            { N::ezoConductivity, { { K::sanlinity, 12 } } },
            { N::ezoDissolvedOxygen, { { K::dissolvedOxygen, 8 } } },
            { N::vl53l0x, { { K::distance, 150 } } },
            { N::theKoS001,
                { { K::carbonMonoxide, 1 }, { K::nitrogenOxide, 2 }, { K::ammonia, 3 }, { K::h2s, 4 },
                    { K::s02, 5 } } },
        };
    }

    // The two lists are parallel: Desc[i] names the reading in Values[i]. A report replaces the
    // one before it, so a sensor left out of specs is gone for the builtins.
    void publishSensors(const std::vector<SensorSpec>& specs)
    {
        JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
        for (const auto& spec : specs) {
            JsonHttpdDeviceInfo::Sensor sensor;
            sensor.Type = spec.name;
            for (const auto& [key, value] : spec.readings) {
                sensor.Desc.push_back(key);
                sensor.Values.push_back(value);
            }
            info.sensors.push_back(sensor);
        }
        binding->getGpioInfoStore()->publishDeviceInfo(info);
    }

    std::unique_ptr<TestRoot> root;
    std::unique_ptr<GpioBinding> binding;
    std::size_t journalSeen = 0;
};

TEST_F(BuiltinsTest, SensorReadingsAndFailureChecks)
{
    // Builtin names and record names do not always agree: the BH1750 builtins read the ht1750
    // record and the SHT30D ones the sht3xd record. Scripts use the names exactly as spelled here.
    struct Case {
        const char* name;
        double expected;
    } cases[] = {
        { "BME680_READ_TEMPERATURE", 21 },
        { "BME680_READ_HUMIDITY", 40 },
        { "BME680_READ_PRESSURE", 1001 },
        { "BME680_READ_IAQ", 55 },
        { "BME680_READ_CO2", 600 },
        { "BME280_READ_TEMPERATURE", 22 },
        { "BME280_READ_HUMIDITY", 41 },
        { "BME280_READ_PRESSURE", 1002 },
        { "SHT30D_READ_TEMPERATURE", 23 },
        { "SHT30D_READ_HUMIDITY", 42 },
        { "SHT40D_READ_TEMPERATURE", 24 },
        { "SHT40D_READ_HUMIDITY", 43 },
        { "SGP40_READ_VOC_MEASUREMENTS", 30000 },
        { "SGP40_READ_VOC_INDEX", 100 },
        { "SCD4X_READ_TEMPERATURE", 24.5 },
        { "SCD4X_READ_HUMIDITY", 44 },
        { "SCD4X_READ_CO2", 700 },
        { "ADC_READ_PCF8591_A0", 1.1 },
        { "ADC_READ_PCF8591_A1", 1.2 },
        { "ADC_READ_PCF8591_A2", 1.3 },
        { "ADC_READ_PCF8591_A3", 1.4 },
        { "ADC_READ_ADS1115_A0", 2.1 },
        { "ADC_READ_ADS1115_A1", 2.2 },
        { "ADC_READ_ADS1115_A2", 2.3 },
        { "ADC_READ_ADS1115_A3", 2.4 },
        { "HTU21D_READ_TEMPERATURE", 25 },
        { "HTU21D_READ_HUMIDITY", 45 },
        { "BH1750_READ_BRIGHTNESS", 300 },
        { "EZO_READ_PH", 6.5 },
        { "EZO_HUM_READ_HUM", 46 },
        { "EZO_HUM_READ_TEMPERATURE", 26 },
        { "EZO_SAND_READ_PMM", 12 },
        { "EZO_DO_READ_PPM", 8 },
        { "ST_READ_VL53L0X", 150 },
        { "KOS001_READ_CO", 1 },
        { "KOS001_READ_NO2", 2 },
        { "KOS001_READ_NH3", 3 },
        { "KOS001_READ_H2S", 4 },
        { "KOS001_READ_SO2", 5 },
        // All keys present and the cross-checks within 3 degrees and 10 %.
        { "BEM680_READ_FAILURE", 0 },
        { "BEM280_READ_FAILURE", 0 },
        { "SHT30D_READ_FAILURE", 0 },
        { "SHT40D_READ_FAILURE", 0 },
        { "SGP40_READ_FAILURE", 0 },
        { "SCD4X_READ_FAILURE", 0 },
        { "ADC_READ_PCF8591_FAILURE", 0 },
        { "ADC_READ_ADS1115_FAILURE", 0 },
        { "READ_GPIO_MCP2017_FAILURE", 0 },
        { "ADC_READ_MCP4725_FAILURE", 0 },
        { "HTU21D_READ_FAILURE", 0 },
        { "BH1750_READ_FAILURE", 0 },
        { "EZO_READ_PH_FAILURE", 0 },
        { "EZO_HUM_READ_FAILURE", 0 },
        { "EZO_SAND_READ_FAILURE", 0 },
        { "EZO_DO_READ_FAILURE", 0 },
        { "ST_READ_VL53L0X_FAILURE", 0 },
        { "KOS001_READ_FAILURE", 0 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(call(c.name), c.expected) << c.name;

    // Only the converter's second to fourth inputs and its check switch it to input.
    PrivateBus::shared().reset();
    // The reset also dropped the sensor switch and the report, so both are needed again before a
    // reading can succeed.
    binding->getGpioInfoStore()->setSensorEnabled(true);
    publishSensors(allSensors());
    clearJournal();
    call("DAC_WRITE_PCF8591_VOLT", "1");
    EXPECT_EQ(item(620), "false");
    // Leaves out the signals of the DAC write, so that the exact comparison below sees only the
    // two reads. It finds a single signal 550, which means that reading A0 sent nothing.
    clearJournal();
    call("ADC_READ_PCF8591_A0");
    EXPECT_EQ(item(620), "false");
    call("ADC_READ_PCF8591_A1");
    EXPECT_EQ(newSignals(), std::vector<std::string> { "signal 550" });
    EXPECT_EQ(item(620), "true");

    // Sensors switched off: readings fail, checks report a failure.
    binding->getGpioInfoStore()->setSensorEnabled(false);
    EXPECT_EQ(call("BME280_READ_TEMPERATURE"), errorValue);
    EXPECT_EQ(call("HTU21D_READ_FAILURE"), 1);
    EXPECT_EQ(call("READ_ENABLE_SENSOR"), 0);
    // The result 0 means that the write was done; it is not the value written. The two lines below
    // confirm the switch itself.
    EXPECT_EQ(call("WRITE_ENABLE_SENSOR", "1"), 0);
    EXPECT_EQ(call("READ_ENABLE_SENSOR"), 1);
    EXPECT_EQ(item(600), "true");
}

TEST_F(BuiltinsTest, CrossChecksAndMissingReadings)
{
    struct Case {
        double bmeTemperature, bmeHumidity;
        // Measured against 24 degrees and 50 %. 27.5 is 3.5 degrees off and fails although the
        // humidity fits; 26.9 is within 3 degrees, but 61 is 11 points off and fails; 59 is 9
        // points off and passes. The humidity limit counts points, not a share of the value.
        double expected;
    } cases[] = { { 27.5, 52, 1 }, { 26.9, 61, 1 }, { 26.9, 59, 0 } };
    for (const Case& c : cases) {
        publishSensors({ { N::sht3xd, { { K::temperature, 24 }, { K::humidity, 50 } } },
            { N::bme280, { { K::temperature, c.bmeTemperature }, { K::humidity, c.bmeHumidity } } } });
        EXPECT_EQ(call("SHT30D_READ_FAILURE"), c.expected) << c.bmeTemperature << " " << c.bmeHumidity;
    }
    // No reference sensor: no cross-check.
    publishSensors({ { N::sht3xd, { { K::temperature, 24 }, { K::humidity, 50 } } } });
    EXPECT_EQ(call("SHT30D_READ_FAILURE"), 0);
    EXPECT_EQ(call("BME280_READ_TEMPERATURE"), errorValue);
    // A key listed without its value: the reading fails, the check does not.
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    // Values stays empty while Desc names the key, so the two lists differ in length.
    JsonHttpdDeviceInfo::Sensor sensor;
    sensor.Type = N::ht1750;
    sensor.Desc = { K::brightness };
    info.sensors.push_back(sensor);
    binding->getGpioInfoStore()->publishDeviceInfo(info);
    EXPECT_EQ(call("BH1750_READ_BRIGHTNESS"), errorValue);
    // The check is satisfied by the key alone, so a result of 0 does not promise that a reading
    // will succeed.
    EXPECT_EQ(call("BH1750_READ_FAILURE"), 0);
    // A reference without humidity makes the check itself fail.
    publishSensors({ { N::sht3xd, { { K::temperature, 24 }, { K::humidity, 50 } } },
        { N::bme280, { { K::temperature, 24 } } } });
    // Three outcomes have to be kept apart: 0 for a good sensor, 1 for a failed one and errorValue
    // when the check could not be carried out.
    EXPECT_EQ(call("SHT30D_READ_FAILURE"), errorValue);
}

TEST_F(BuiltinsTest, PeripheralOutputs)
{
    EXPECT_EQ(call("DAC_WRITE_PCF8591_VOLT", "2.5"), 0);
    EXPECT_EQ(item(620), "false");
    // Compared as numbers, so the test does not depend on how many decimals the item is written
    // with.
    EXPECT_EQ(std::stod(item(621)), 2.5);
    EXPECT_EQ(call("DAC_WRITE_MCP4725_VOLT", "1.5"), 0);
    EXPECT_EQ(std::stod(item(624)), 1.5);
    // The port pattern is a quoted string. As a number it would lose its leading zeros, which port
    // B's "00000001" needs.
    EXPECT_EQ(call("SET_MCP23017_PORTA_OUPUT", "\"10100000\""), 0);
    EXPECT_EQ(call("SET_MCP23017_PORTB_OUPUT", "\"00000001\""), 0);
    EXPECT_EQ(item(625), "10100000");
    EXPECT_EQ(item(626), "00000001");
    // Only the presence of the two signals is checked, not their order or number.
    const auto signals = newSignals();
    for (const char* expected : { "signal 551", "signal 553" })
        EXPECT_NE(std::find(signals.begin(), signals.end(), expected), signals.end()) << expected;
}

TEST_F(BuiltinsTest, Relays)
{
    const char* reads[]
        = { "READ_RELAY1", "READ_RELAY2", "READ_RELAY3", "READ_RELAY4", "READ_RELAY5", "READ_RELAY6" };
    // The numeric form of the relay states that SetUp stores: "true" reads as 1, "false" as 0.
    const double states[] = { 0, 1, 0, 1, 0, 0 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(call(reads[i]), states[i]) << reads[i];

    const char* writes[]
        = { "WRITE_RELAY1", "WRITE_RELAY2", "WRITE_RELAY3", "WRITE_RELAY4", "WRITE_RELAY5", "WRITE_RELAY6" };
    for (int i = 0; i < 6; ++i) {
        clearJournal();
        // Writes the opposite of the current state. This matters because a write that changes
        // nothing sends no signal, and then the exact comparison below would fail.
        EXPECT_EQ(call(writes[i], states[i] ? "0" : "1"), 0);
        EXPECT_EQ(newSignals(), std::vector<std::string> { "signal 11" }) << writes[i];
        EXPECT_EQ(call(reads[i]), states[i] ? 0 : 1) << writes[i];
    }
    EXPECT_EQ(relayStates(), (std::vector<std::string> { "true", "false", "true", "false", "true", "true" }));
    // An unchanged value writes nothing; 2 is not 1, so it switches off.
    clearJournal();
    EXPECT_EQ(call("WRITE_RELAY1", "1"), 0);
    EXPECT_EQ(newSignals(), std::vector<std::string> {});
    EXPECT_EQ(call("WRITE_RELAY1", "2"), 0);
    EXPECT_EQ(relayStates()[0], "false");

    // Triggers report a change once, then -1.
    const char* triggers[] = { "READ_TRIGGER_RELAY1", "READ_TRIGGER_RELAY2", "READ_TRIGGER_RELAY3",
        "READ_TRIGGER_RELAY4", "READ_TRIGGER_RELAY5", "READ_TRIGGER_RELAY6" };
    setButtons({ "false", "true", "false", "true", "false", "true" });
    // What the first call reports depends on the state this binding last saw for the relay, so
    // either the current state or -1 is accepted. That call takes up any pending change, and the
    // second must therefore give -1.
    for (int i = 0; i < 6; ++i) {
        const double first = call(triggers[i]);
        EXPECT_TRUE(first == (i % 2 ? 1 : 0) || first == -1) << triggers[i];
        EXPECT_EQ(call(triggers[i]), -1) << triggers[i];
    }
    // Compared with the list before, only relay 1 (off to on) and relay 6 (on to off) differ. The
    // trigger returns the new state, not merely that something changed.
    setButtons({ "true", "true", "false", "true", "false", "false" });
    EXPECT_EQ(call("READ_TRIGGER_RELAY1"), 1);
    EXPECT_EQ(call("READ_TRIGGER_RELAY6"), 0);

    // A missing relay fails and writes nothing.
    setButtons({ "true" });
    clearJournal();
    // Only relay 1 is left in the list. A write to a missing relay does not add it.
    EXPECT_EQ(call("WRITE_RELAY3", "1"), errorValue);
    EXPECT_EQ(call("READ_TRIGGER_RELAY3"), errorValue);
    EXPECT_EQ(newSignals(), std::vector<std::string> {});
}

TEST_F(BuiltinsTest, RelayWriteKeepsAnotherProgramsChange)
{
    // Another program switches relay 2 after the script read its relays and
    // before it writes relay 1.
    class Other : public DbusManagerClient {
    public:
        void onServiceError() override { }
    } other;
    // A second client with its own connection, so its change reaches the service without passing
    // through the binding under test.
    ASSERT_EQ(1, other.connect());
    Interpreter interpreter;
    binding->registerBuiltins(interpreter);
    // Bound as a builtin so that the change falls between two steps of one script, which separate
    // run() calls could not show within a single interpreter. Index 1 is relay 2.
    interpreter.bindFunction("OTHER_PROGRAM", NumericBuiltin([&](double) {
        std::vector<JsonHttpd::JsonHttpdButton> buttons;
        other.getGpioInfoStore()->getPhysButtons(buttons);
        buttons[1].value = { "false" };
        other.getGpioInfoStore()->setPhysButtons(buttons);
        return 0.0;
    }));
    interpreter.setScript(
        "(extern READ_RELAY1)(extern READ_RELAY2)(extern OTHER_PROGRAM)(extern WRITE_RELAY1)"
        "(READ_RELAY1)(READ_RELAY2)(OTHER_PROGRAM)(WRITE_RELAY1 1)");
    double result = 0;
    ASSERT_EQ(0, interpreter.run(result));
    // Relay 1 is on from the script and relay 2 off from the other client. Writing back the list
    // as it was read at the start of the script would have turned relay 2 on again.
    EXPECT_EQ(
        relayStates(), (std::vector<std::string> { "true", "false", "false", "true", "false", "false" }));
}

TEST_F(BuiltinsTest, RelayListEntries)
{
    // The first entry of group 0 has no value, and one of another type is left alone.
    std::vector<JsonHttpd::JsonHttpdButton> buttons(3);
    buttons[0].type = "button";
    buttons[1].type = "switch";
    buttons[1].value = { "keep" };
    buttons[2].type = "button";
    buttons[2].value = { "true" };
    binding->getGpioInfoStore()->setPhysButtons(buttons);
    // The read passes over the first entry, which has no value, and the one of another type, and
    // takes its state from the third.
    EXPECT_EQ(call("READ_RELAY1"), 1);
    EXPECT_EQ(call("WRITE_RELAY1", "0"), 0);
    // The write reaches every "button" entry of the group, so the first one gains a value it did
    // not have, while "switch" keeps its own.
    EXPECT_EQ(relayStates(), (std::vector<std::string> { "false", "keep", "false" }));
}

TEST_F(BuiltinsTest, FanOledAndBuzzer)
{
    EXPECT_EQ(call("WRITE_FAN01", "1"), 0);
    EXPECT_EQ(call("WRITE_OLED", "1"), 0);
    EXPECT_EQ(item(601), "true");
    EXPECT_EQ(call("WRITE_BUZZER01", "1"), 0);
    EXPECT_EQ(call("WRITE_BUZZER01", "1"), 0);
    auto signals = newSignals();
    EXPECT_EQ(std::count(signals.begin(), signals.end(), "signal 501"), 1);
    EXPECT_GE(std::count(signals.begin(), signals.end(), "signal 502"), 1);
    // Two equal buzzer writes give two signals. Unlike a relay, the buzzer is signalled even when
    // its value stays the same.
    EXPECT_EQ(std::count(signals.begin(), signals.end(), "signal 504"), 2);
    EXPECT_EQ(text(200), "true");
    EXPECT_EQ(text(201), "true");
    EXPECT_EQ(call("WRITE_BUZZER01", "0"), 0);
    EXPECT_EQ(text(201), "false");
}

TEST_F(BuiltinsTest, VariablesCountersAndStopwatches)
{
    const char* pairs[10][2] = { { "WRITE_TEMPORATY_VAR_01", "READ_TEMPORATY_VAR_01" },
        { "WRITE_TEMPORATY_VAR_02", "READ_TEMPORATY_VAR_02" },
        { "WRITE_TEMPORATY_VAR_03", "READ_TEMPORATY_VAR_03" },
        { "WRITE_TEMPORATY_VAR_04", "READ_TEMPORATY_VAR_04" },
        { "WRITE_TEMPORATY_VAR_05", "READ_TEMPORATY_VAR_05" },
        { "WRITE_TEMPORATY_VAR_06", "READ_TEMPORATY_VAR_06" },
        { "WRITE_TEMPORATY_VAR_07", "READ_TEMPORATY_VAR_07" },
        { "WRITE_TEMPORATY_VAR_08", "READ_TEMPORATY_VAR_08" },
        { "WRITE_TEMPORATY_VAR_09", "READ_TEMPORATY_VAR_09" },
        { "WRITE_TEMPORATY_VAR_10", "READ_TEMPORATY_VAR_10" } };
    for (int n = 1; n <= 10; ++n) {
        // The fraction is cut off, not rounded: 3.9 is stored as 3 in item 1903. Below, -2.5
        // becomes -2, so the cut goes toward zero and not down to -3.
        EXPECT_EQ(call(pairs[n - 1][0], std::to_string(n) + ".9"), 0);
        EXPECT_EQ(call(pairs[n - 1][1]), n) << pairs[n - 1][1];
        EXPECT_EQ(item(1900 + n), std::to_string(n));
    }
    EXPECT_EQ(call("WRITE_TEMPORATY_VAR_01", "-2.5"), 0);
    EXPECT_EQ(item(1901), "-2");
    // Persistent variables survive a new binding (a restart).
    binding.reset();
    // The old binding is released first, so the new one cannot share its memory and has to get the
    // values from where they are kept.
    binding = std::make_unique<GpioBinding>();
    EXPECT_EQ(call("READ_TEMPORATY_VAR_01"), -2);
    EXPECT_EQ(call("READ_TEMPORATY_VAR_03"), 3);

    for (int n = 1; n <= 10; ++n) {
        char write[32], read[32];
        snprintf(write, sizeof write, "WRITE_VOLATILE_VAR_%02d", n);
        snprintf(read, sizeof read, "READ_VOLATILE_VAR_%02d", n);
        // Unlike the variables above, these keep their fraction: 3.25 reads back as 3.25.
        EXPECT_EQ(call(write, std::to_string(n) + ".25"), 0);
        EXPECT_EQ(call(read), n + 0.25) << read;
    }

    // Counter 11 does not exist, and its increase neither stops the script nor touches counter 2.
    // The number to read is given as a string here, while increasing takes a plain number.
    EXPECT_EQ(run("(extern INCREASE_COUNTER)(extern GET_COUNTER)(INCREASE_COUNTER 2)(INCREASE_COUNTER 2)"
                  "(INCREASE_COUNTER 11)(GET_COUNTER \"2\")"),
        2);
    // The same counter asked for with a number instead of a string is an error, whereas a string
    // that is no number, as in the next line, simply reads 0.
    EXPECT_EQ(call("GET_COUNTER", "2"), errorValue);
    EXPECT_EQ(call("GET_COUNTER", "\"abc\""), 0);
    EXPECT_EQ(call("RESTART_COUNTER", "2"), 0);
    EXPECT_EQ(call("GET_COUNTER", "\"2\""), 0);

    EXPECT_EQ(call("RESTART_STOPWATCH", "5"), 0);
    // At most 1, because a second may pass between the two calls. Number 21 below was not started
    // and reads 0.
    EXPECT_LE(call("GET_STOPWATCH", "\"5\""), 1);
    EXPECT_EQ(call("GET_STOPWATCH", "\"21\""), 0);
}

TEST_F(BuiltinsTest, CountersAreOneToTenInclusive)
{
    // The limits on both sides. 0 and 11 are accepted without an error, yet two increases leave
    // them at 0, while 1 and 10 count to 2.
    struct Case {
        int n;
        double counted; // after two increases
    } cases[] = { { 0, 0 }, { 1, 2 }, { 10, 2 }, { 11, 0 } };
    for (const Case& c : cases) {
        const std::string n = std::to_string(c.n);
        // GET_COUNTER wants the number as a string; INCREASE_COUNTER and RESTART_COUNTER take it
        // bare.
        const std::string quoted = "\"" + n + "\"";
        EXPECT_EQ(call("INCREASE_COUNTER", n), 0) << c.n;
        EXPECT_EQ(call("INCREASE_COUNTER", n), 0) << c.n;
        EXPECT_EQ(call("GET_COUNTER", quoted), c.counted) << c.n;
        EXPECT_EQ(call("RESTART_COUNTER", n), 0) << c.n;
        EXPECT_EQ(call("GET_COUNTER", quoted), 0) << c.n;
    }
}

TEST_F(BuiltinsTest, DelaysEndWhenNoScriptIsEnabled)
{
    // While a script is enabled the delays really run, scaled down: 2.5 s lasts 2.5 ms, 1500 ms
    // lasts 1.5 ms and half a minute 30 ms.
    EXPECT_EQ(call("WRITE_DELAY_SECOND", "2.5"), 0);
    EXPECT_EQ(call("WRITE_DELAY_MILLI_SECOND", "1500"), 0);
    EXPECT_EQ(call("WRITE_DELAY_MINUTES", "0.5"), 0);
    ScriptConfiguration::getInstance()->blocklyEnabled = false;
    // An hour at the test's time scale would be 3.6 s: with nothing enabled it
    // returns at once.
    const time_t start = time(nullptr);
    EXPECT_EQ(call("WRITE_DELAY_HOURS", "1"), 0);
    EXPECT_EQ(call("WRITE_DELAY_MINUTES", "100"), 0);
    // If the delays were waited out, 100 minutes would add 6 s to the 3.6 s for the hour, far
    // above this limit. The clock counts whole seconds, which is why the limit is not tighter.
    EXPECT_LT(time(nullptr) - start, 3);
}

TEST_F(BuiltinsTest, ClockAndPlanning)
{
    EXPECT_EQ(call("READ_IS_ONLINE"), 1);
    EXPECT_EQ(call("READ_IS_OFFLINE"), 0);
    const time_t now = time(nullptr);
    struct tm local { };
    localtime_r(&now, &local);
    // Minutes since local midnight, so 14:05 gives 14 * 60 + 5 = 845. The tolerance covers a
    // minute that turns between the two readings.
    EXPECT_NEAR(call("GET_HOUR_OF_DAY"), local.tm_hour * 60 + local.tm_min, 1);
    // The week runs from Monday as 1 to Sunday as 7, while tm_wday has Sunday as 0.
    EXPECT_EQ(call("GET_DAY_OF_WEEK"), local.tm_wday == 0 ? 7 : local.tm_wday);
    EXPECT_EQ(call("GET_DAY_OF_MONTH"), local.tm_mday);
    // Months count from 0 as in tm_mon, so January is 0. The day of the month above starts at 1.
    EXPECT_EQ(call("GET_MONTH_OF_YEAR"), local.tm_mon);
    // The epoch second at which the local day began: the time of day is taken off the current
    // time.
    EXPECT_NEAR(call("GET_DATE_OF_YEAR"), now - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec), 2);

    const long midnight = now - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    EXPECT_EQ(call("WRITE_AGR_PLANING_START", std::to_string(midnight - 86400)), 0);
    EXPECT_EQ(call("READ_AGR_PLANING_START"), midnight - 86400);
    // The start day itself counts as day 1, so a plan that began at yesterday's midnight is on day
    // 2.
    EXPECT_EQ(call("GET_AGR_DAY_OF_PLANING"), 2);
    EXPECT_EQ(call("WRITE_AGR_PLANING_END", "1700000000"), 0);
    EXPECT_EQ(call("READ_AGR_PLANING_END"), 1700000000);
    // Stored as plain digits; an exponent or decimals would lose or change the date when it is
    // read back.
    EXPECT_EQ(item(651), "1700000000");
    EXPECT_EQ(call("WRITE_VEGETABLE_NAME", "\"Tomato\""), 0);
    EXPECT_EQ(item(652), "Tomato");

    // In the order of tm_wday, with Sunday at index 0, so that the current day can be looked up
    // directly.
    static const char* days[]
        = { "Sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday" };
    static const char* months[] = { "january", "february", "march", "april", "may", "june", "july", "august",
        "september", "october", "november", "december" };
    const std::string today = days[local.tm_wday];
    // Tomorrow's name. The remainder turns Saturday, 6, into 0 for Sunday.
    const std::string other = days[(local.tm_wday + 1) % 7];
    EXPECT_EQ(call("READ_SCHEDULE_DAY", "\"" + b64("{\"" + today + "\": true}") + "\""), 1);
    EXPECT_EQ(call("READ_SCHEDULE_DAY", "\"" + b64("{\"" + today + "\": \"TRUE\"}") + "\""), 1);
    // The other day is true so that a builtin which accepts any true entry, and not just today's,
    // would be caught.
    EXPECT_EQ(
        call("READ_SCHEDULE_DAY", "\"" + b64("{\"" + today + "\": false, \"" + other + "\": true}") + "\""),
        0);
    EXPECT_EQ(call("READ_SCHEDULE_MONTH",
                  "\"" + b64(std::string("{\"") + months[local.tm_mon] + "\": true}") + "\""),
        1);
    // Text that cannot be decoded counts as not scheduled; the result is 0 and not errorValue.
    EXPECT_EQ(call("READ_SCHEDULE_MONTH", "\"not base64 json\""), 0);

    // Without NTP the clock readings fail and "if" passes the error on.
    binding->setText(8, "false", 5);
    binding.reset();
    // Rebuilt after text 8 was changed, so the new binding starts with the time not synchronised.
    binding = std::make_unique<GpioBinding>();
    EXPECT_EQ(call("READ_IS_ONLINE"), 0);
    EXPECT_EQ(call("READ_IS_OFFLINE"), 1);
    for (const char* name :
        { "GET_HOUR_OF_DAY", "GET_DAY_OF_WEEK", "GET_DAY_OF_MONTH", "GET_MONTH_OF_YEAR", "GET_DATE_OF_YEAR" })
        EXPECT_EQ(call(name), errorValue) << name;
    // Neither branch is taken when the condition is the error value; it becomes the result of the
    // whole expression.
    EXPECT_EQ(run("(extern GET_DAY_OF_WEEK)(if (GET_DAY_OF_WEEK) (undefined) (undefined))"), errorValue);
    // Addition has no such rule: the error value is added like any number, so a script must test a
    // reading before it calculates with it.
    EXPECT_EQ(run("(extern GET_HOUR_OF_DAY)(+ (GET_HOUR_OF_DAY) 1)"), errorValue + 1);
}

TEST_F(BuiltinsTest, MessagesAndNotifications)
{
    binding->getHttpdInfoStore()->setEMailEnabled(true);
    binding->getHttpdInfoStore()->setSMSEnabled(false);
    // The allowances are set high enough that in this part only the SMS switch can hold a message
    // back.
    binding->getSocialMediaInfoStore()->setMaxEmail(10);
    binding->getSocialMediaInfoStore()->setMaxSMS(10);
    binding->getSocialMediaInfoStore()->setMaxTelegram(10);
    clearJournal();
    EXPECT_EQ(call("SEND_EMAIL", "\"mail text\""), 0);
    EXPECT_EQ(call("SEND_SMS", "\"sms text\""), errorValue);
    EXPECT_EQ(call("SEND_TELEGRAM", "\"telegram text\""), 0);
    EXPECT_EQ(call("REPORT_EMAIL", "\"report mail\""), 0);
    EXPECT_EQ(call("REPORT_TELEGRAM", "\"report telegram\""), 0);
    // Still the text of SEND_EMAIL, although REPORT_EMAIL ran later: a report does not overwrite
    // text 100.
    EXPECT_EQ(text(100), "mail text");
    auto signals = newSignals();
    for (const char* expected : { "signal 1102", "signal 1104", "signal 1105", "signal 1106" })
        EXPECT_NE(std::find(signals.begin(), signals.end(), expected), signals.end()) << expected;
    // The refused SMS must not have been signalled either; the four signals above belong to the
    // calls that succeeded.
    EXPECT_EQ(std::count(signals.begin(), signals.end(), "signal 1103"), 0);
    binding->getHttpdInfoStore()->setSMSEnabled(true);
    EXPECT_EQ(call("SEND_SMS", "\"sms text\""), 0);
    EXPECT_EQ(text(101), "sms text");

    // Over the day's allowance the request is written but not signalled.
    binding->getSocialMediaInfoStore()->setMaxSMS(1);
    // Uses up the allowance of 1, so the next message is over it. That call still returns 0, and a
    // script cannot tell from the result that nothing was signalled.
    binding->getSocialMediaInfoStore()->incrementSMSCount();
    clearJournal();
    EXPECT_EQ(call("SEND_SMS", "\"late sms\""), 0);
    EXPECT_EQ(text(101), "late sms");
    EXPECT_EQ(newSignals(), std::vector<std::string> {});

    // The title comes from the catalogue when it has one.
    std::string title = "Visual programing";
    std::string localized;
    // The catalogue holds its texts in base64, so a title found there is decoded before it is
    // compared with the list.
    binding->getTextIdBase64("TextId_bot_0101", localized);
    if (!localized.empty())
        title = veskEncry::base64Decode(localized);
    EXPECT_EQ(call("SEND_LOCAL_NOTIFICATION", "\"" + b64("the body") + "\""), 0);
    std::string list;
    binding->getNotificationInfoStore()->getNotificationList(list);
    EXPECT_NE(list.find(title + " - the body"), std::string::npos) << list;
}

// What the bridge is handed for a Telegram message is text 102, decoded from
// base64: it must be the program's text, whatever it looks like.
TEST_F(BuiltinsTest, TelegramTextIsPassedAsWritten)
{
    binding->getSocialMediaInfoStore()->setMaxTelegram(10);
    // Several of these are valid base64 as they stand. A builtin that guessed from the look of a
    // text whether it was encoded already would hand on "QUJD" as it is, and the reader would get
    // "ABC". No text here contains a double quote, because each is pasted into a script literal.
    const std::string texts[] = {
        "first", // decodes as base64 to bytes of no text
        "Intruder",
        "Alarm!",
        "QUJD", // base64 of "ABC"
        "YQ==", // base64 of "a", padded
        "a+b/c=",
        "Hello from the hub",
        "door:open",
        "Grüße", // one word, not ASCII
        "Тревога: 3 🔥",
        "two\nlines\tand a tab",
    };
    for (const std::string& written : texts) {
        EXPECT_EQ(call("SEND_TELEGRAM", "\"" + written + "\""), 0) << written;
        // Checked by decoding, as a reader of text 102 does, so one missing or one additional
        // encoding step both show up.
        EXPECT_EQ(veskEncry::base64Decode(text(102)), written) << "text 102: " << text(102);
    }
    // An empty text leaves text 102 empty: the bridge is handed nothing.
    EXPECT_EQ(call("SEND_TELEGRAM", "\"\""), 0);
    EXPECT_EQ(text(102), "");
}

TEST_F(BuiltinsTest, WeatherNetworkAndRemoteRequests)
{
    // A notice is the catalogue's base64 text when it has one, else the default.
    auto noticeText = [&](const char* defaultText, const char* textId) {
        // Unlike the notification title in the test before, a notice is looked for in its base64
        // form, so the catalogue text is not decoded.
        std::string localized;
        binding->getTextIdBase64(textId, localized);
        return localized.empty() ? std::string(defaultText) : localized;
    };
    auto notifications = [&] {
        std::string list;
        binding->getNotificationInfoStore()->getNotificationList(list);
        return list;
    };
    // Within the first minute the weather limiter refuses, with one notice.
    EXPECT_EQ(call("SET_WEATHER_FORECAST_DEFAULT", "3"), 0);
    EXPECT_EQ(call("SET_WEATHER_FORECAST_GPS", "\"52.5,13.4\""), 0);
    EXPECT_EQ(std::count(newSignals().begin(), newSignals().end(), "signal 1120"), 0);
    std::string list = notifications();
    const std::string notice
        = noticeText("Weather forecast is rate limiting in 60 seconds", "TextId_notify_407");
    EXPECT_NE(list.find(notice), std::string::npos);
    // The first and the last occurrence are the same, so the notice is there exactly once although
    // two forecast builtins were refused. The notices below are checked the same way.
    EXPECT_EQ(list.find(notice), list.rfind(notice));

    // Web hook and channel: their limiters also start at the daemon's start.
    EXPECT_EQ(call("SET_NETWORK_WEB_HOOK", "\"hook\""), 0);
    // Called twice to show that the second refusal adds no further notice.
    EXPECT_EQ(call("SET_NETWORK_TELEGRAM_CHANNEL", "\"channel\""), 0);
    EXPECT_EQ(call("SET_NETWORK_TELEGRAM_CHANNEL", "\"channel\""), 0);
    list = notifications();
    const std::string hookLimit = noticeText("Webhook is rate limiting", "TextId_notify_400");
    const std::string channelLimit = noticeText("Telegram channel is rate limiting", "TextId_notify_401");
    EXPECT_NE(list.find(hookLimit), std::string::npos);
    EXPECT_NE(list.find(channelLimit), std::string::npos);
    EXPECT_EQ(list.find(channelLimit), list.rfind(channelLimit));

    // Wi-Fi credentials are applied once per new pair.
    const std::string wifi = "\"" + b64("{\"SSID\": \"home\", \"pass\": \"secret12\"}") + "\"";
    EXPECT_EQ(call("SET_NETWORK_WIFI", wifi), 0);
    std::string ssid, passphrase;
    binding->getWifi(ssid, passphrase);
    // Item 409 keeps the pair together: the network name is its key and the passphrase its value.
    EXPECT_EQ(item(409), "secret12");
    EXPECT_EQ(
        call("SET_NETWORK_WIFI", "\"" + b64("{\"ssid\": \"other\", \"pass\": \"secret12\"}") + "\""), 0);
    EXPECT_EQ(call("SET_NETWORK_WIFI", "\"garbage\""), 0);
    std::string key, value;
    binding->getItem(409, key, value);
    // Neither the object with the lower-case "ssid" nor the text that is no base64 JSON replaced
    // the network, though both calls returned 0.
    EXPECT_EQ(key, "home");

    // Machine to machine switched off: one notice, result 0.
    EXPECT_EQ(call("GET_DEVICE_INFO", "\"x\""), 0);
    EXPECT_EQ(call("GET_DEVICE_INFO", "\"x\""), 0);
    list = notifications();
    const std::string m2m = noticeText("Do not support machine to machine", "TextId_notify_110");
    EXPECT_NE(list.find(m2m), std::string::npos);
    EXPECT_EQ(list.find(m2m), list.rfind(m2m));

    // Forecasts: the age of a day's data in hours, 720 for a missing day.
    const std::string day = b64(R"({"weatherDay": "2", "temperature": "17.5", "timestamp": ")"
        + std::to_string(nowLocalEpochSeconds() - 36 * 3600) + "\"}");
    std::string data = b64("[\"" + day + "\"]");
    root->writeFile("/opt/vesk/config/weatherdata", data);
    // Makes the binding take up the new data, so the file must be written before this call.
    binding->onPropertyUpdateWeatherDataChanged(1121);
    auto ask = [&](const char* type, const char* wanted) {
        return call("READ_WEATHER_FORECAST",
            "\"" + b64(std::string("{\"weatherType\": \"") + type + "\", \"weatherDay\": \"" + wanted + "\"}")
                + "\"");
    };
    // The kind of value is found whatever its case: the data has "temperature".
    EXPECT_EQ(ask("Temperature", "2"), 17.5);
    // The tolerance of 0.01 hours is 36 s, enough for the time the test itself takes.
    EXPECT_NEAR(ask("timestamp", "2"), 36, 0.01);
    EXPECT_EQ(ask("timestamp", "3"), 720);
    // A missing day gives 0 for a measurement, which a script cannot tell from a real 0 degrees;
    // only the age of 720 hours shows that there is no data.
    EXPECT_EQ(ask("temperature", "3"), 0);
}

} // namespace
