// Sensor, relay and output builtins: they read the device information and
// the button list the hardware daemon keeps in the central service.
#include "interpreter/GpioBinding.h"

#include "central/GpioInfoStore.h"
#include "central/SensorDataInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/GuiConst.h"
#include "records/JsonHttpd.h"
#include "records/JsonHttpdDeviceInfo.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

// The two range tests and the NaN test all have to come before the cast, because casting a double
// that does not fit an int is undefined behaviour in C++.
int toInt(double value)
{
    // Comparisons with NaN are false, so a NaN would pass both range tests below and reach the
    // cast.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // Only values strictly between the int limits arrive here, and the cast drops the fraction:
    // 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(value);
}

namespace {

// The state each READ_TRIGGER_RELAYn saw last, for the whole process.
int gTriggerStates[6] = { -1, -1, -1, -1, -1, -1 };

// The pointer returned points into info, so it is valid only while the caller keeps that object
// alive and its sensor list unchanged. The first entry of a matching type wins.
const JsonHttpdDeviceInfo::Sensor* findSensor(
    const JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& info, const std::string& name)
{
    for (const auto& sensor : info.sensors) {
        if (sensor.Type == name)
            return &sensor;
    }
    return nullptr;
}

// One failure check: the keys the sensor must report and, optionally, a second sensor to compare
// it with. The names are held by reference and pointer, not copied, so they must refer to objects
// that outlive the check, as the SensorNameConst members do.
struct Check {
    const std::string& sensor;
    std::vector<std::string> keys;
    bool setInput;
    const std::string* reference;
};

// A number outside the listed cases, not just KOS001_FAILURE, falls through to the default entry.
Check checkOf(int check)
{
    using N = SensorNameConst;
    using K = SensorTextIdConst;
    switch (check) {
    case BME680_FAILURE:
        return { N::bme680, { K::temperature, K::humidity, K::pressure }, false, nullptr };
    case BME280_FAILURE:
        // This check and SHT40D_FAILURE name each other's sensor as reference. When both sensors
        // are present and disagree, both checks report a failure, so the result does not tell
        // which of the two is off.
        return { N::bme280, { K::temperature, K::humidity, K::pressure }, false, &N::sht4xd };
    case SHT30D_FAILURE:
        return { N::sht3xd, { K::temperature, K::humidity }, false, &N::bme280 };
    case SHT40D_FAILURE:
        return { N::sht4xd, { K::temperature, K::humidity }, false, &N::bme280 };
    case SGP40_FAILURE:
        return { N::sgp40, { K::vocIndex, K::vocs }, false, nullptr };
    case SCD4X_FAILURE:
        return { N::scd4x, { K::temperature, K::co2 }, false, &N::sht4xd };
    case PCF8591_FAILURE:
        return { N::pcf8591, { K::adcIn01, K::adcIn02, K::adcIn03, K::adcIn04 }, true, nullptr };
    case ADS1115_FAILURE:
        return { N::ads1115, { K::adcIn01, K::adcIn02, K::adcIn03, K::adcIn04 }, false, nullptr };
    case MCP23017_FAILURE:
        return { N::mcp23017, { K::GPA0 }, false, nullptr };
    case MCP4725_FAILURE:
        return { N::mcp4725, { K::dacOut01 }, false, nullptr };
    case HTU21D_FAILURE:
        return { N::htu21d, { K::temperature, K::humidity }, false, nullptr };
    case BH1750_FAILURE:
        return { N::ht1750, { K::brightness }, false, nullptr };
    case EZO_PH_FAILURE:
        return { N::ezopH, { K::ph }, false, nullptr };
    case EZO_HUM_FAILURE:
        return { N::ezoHum, { K::temperature, K::humidity }, false, &N::sht4xd };
    case EZO_SAND_FAILURE:
        return { N::ezoConductivity, { K::sanlinity }, false, nullptr };
    case EZO_DO_FAILURE:
        return { N::ezoDissolvedOxygen, { K::dissolvedOxygen }, false, nullptr };
    case VL53L0X_FAILURE:
        return { N::vl53l0x, { K::distance }, false, nullptr };
    default:
        return { N::theKoS001, { K::carbonMonoxide }, false, nullptr };
    }
}

} // namespace

// Raises when sensors are switched off, the device is not listed or it has no such key, so a
// caller that wants a plain answer asks hasSensorValue first.
double GpioBinding::readSensorValue(const std::string& sensorName, const std::string& key)
{
    bool enabled = false;
    getGpioInfoStore()->getSensorEnabled(enabled);
    if (!enabled) {
        VESK_LOG_INFO("disable sensor\n");
        throw std::runtime_error("disable sensor");
    }
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    getGpioInfoStore()->getSensorData(info);
    const JsonHttpdDeviceInfo::Sensor* sensor = findSensor(info, sensorName);
    if (!sensor) {
        VESK_LOG_ERROR("Sensor not available.\n");
        throw std::runtime_error("Sensor not available");
    }
    auto found = std::find(sensor->Desc.begin(), sensor->Desc.end(), key);
    if (found == sensor->Desc.end()) {
        VESK_LOG_ERROR("Sensor not available sensorName=[%s].\n", LogText::escape(sensorName).c_str());
        throw std::runtime_error("Sensor not available");
    }
    // Desc and Values run in parallel, so the position of the key is the position of its reading:
    // with Desc temperature, humidity, the key humidity reads Values at 1.
    return sensor->Values.at(static_cast<std::size_t>(found - sensor->Desc.begin()));
}

// Does the lookup of readSensorValue but answers false where that one raises. Each of the two
// fetches the device information anew, so a reading seen here can be gone by the time it is read.
bool GpioBinding::hasSensorValue(const std::string& sensorName, const std::string& key)
{
    bool enabled = false;
    getGpioInfoStore()->getSensorEnabled(enabled);
    if (!enabled)
        return false;
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    getGpioInfoStore()->getSensorData(info);
    const JsonHttpdDeviceInfo::Sensor* sensor = findSensor(info, sensorName);
    return sensor && std::find(sensor->Desc.begin(), sensor->Desc.end(), key) != sensor->Desc.end();
}

// Yields 1 for a failure and 0 otherwise. With sensors switched off hasSensorValue is false for
// each key, so the check reports a failure then too.
double GpioBinding::sensorFailure(int which)
{
    const Check check = checkOf(which);
    if (check.setInput)
        getSensorDataInfoStore()->setPcf8591Direction(true);
    for (const std::string& key : check.keys) {
        if (!hasSensorValue(check.sensor, key))
            return 1;
    }
    // A reference that is not configured or not reporting is no failure of the checked sensor:
    // having all its keys is then enough.
    if (!check.reference || !hasSensorValue(*check.reference, SensorTextIdConst::temperature))
        return 0;
    const double temperature = readSensorValue(check.sensor, SensorTextIdConst::temperature);
    const double humidity = readSensorValue(check.sensor, SensorTextIdConst::humidity);
    const double referenceTemperature = readSensorValue(*check.reference, SensorTextIdConst::temperature);
    const double referenceHumidity = readSensorValue(*check.reference, SensorTextIdConst::humidity);
    // The limits themselves still pass: 20 against 23 degrees is accepted and 20 against 24 is
    // not, while a humidity of 45 against 56 fails on its own.
    return std::fabs(temperature - referenceTemperature) > 3 || std::fabs(humidity - referenceHumidity) > 10
        ? 1
        : 0;
}

// Yields 1 or 0 from the first button of the group, and raises when there is none.
double GpioBinding::readRelay(int index)
{
    std::vector<JsonHttpd::JsonHttpdButton> buttons;
    getGpioInfoStore()->getPhysButtons(buttons);
    for (const auto& button : buttons) {
        // Buttons with an empty value list are skipped, because front() below needs at least one
        // element.
        if (button.type != GuiConst::typeButton || button.group != index || button.value.empty())
            continue;
        return button.value.front() == GuiConst::textTrue ? 1 : 0;
    }
    throw std::runtime_error("No such relay");
}

// An unknown relay raises in readRelay before anything is written. A value that truncates to 1
// switches on, any other switches off, so 1.5 means on and 2 means off.
double GpioBinding::writeRelay(int index, double value)
{
    if (readRelay(index) != value) {
        // Read again just before writing, so that a change another program
        // made in the meantime is kept.
        std::vector<JsonHttpd::JsonHttpdButton> buttons;
        getGpioInfoStore()->getPhysButtons(buttons);
        for (auto& button : buttons) {
            if (button.type == GuiConst::typeButton && button.group == index)
                button.value = { toInt(value) == 1 ? GuiConst::textTrue : GuiConst::textFalse };
        }
        // The list is stored before the signal goes out, so that whoever reads it in answer to the
        // signal finds the new state.
        getGpioInfoStore()->setPhysButtons(buttons);
        signalWebServerPhysButtonsChanged();
    }
    // The wait also follows a call that changed nothing, which slows down a script that writes
    // relays in a tight loop.
    delay(1);
    return 0;
}

// Reports a change of state once and -1 while nothing changes: successive states off, off, on, on
// yield 0, -1, 1, -1. The remembered states start at -1, so the first call reports the current
// state. They are shared, so when two places in a script watch the same relay, the one that asks
// first takes the change. The index must be 0 to 5, as it is not checked here.
double GpioBinding::readTriggerRelay(int index)
{
    const int state = toInt(readRelay(index));
    if (state == gTriggerStates[index])
        return -1;
    gTriggerStates[index] = state;
    return state == 1 ? 1 : 0;
}
