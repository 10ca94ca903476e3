/*
 * Sets a converter's output from a voltage text and reports the voltage last accepted. setData
 * skips a repeated text, checks the range, turns the volts into a 12-bit code and writes it;
 * getInfo answers from _voltage without reading the chip.
 */
#include "gpio/sensor/VeskSensorMCP4725.h"

#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "gpio/sensor/SimpleChips.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

VeskSensorMCP4725::VeskSensorMCP4725(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorMCP4725", thresholds, true)
{
}

VeskSensorMCP4725::~VeskSensorMCP4725() = default;

int VeskSensorMCP4725::init()
{
    return 0;
}

std::string VeskSensorMCP4725::getName()
{
    return SensorNameConst::mcp4725;
}

int VeskSensorMCP4725::setData(const std::string& voltage, const std::string&)
{
    if (voltage == _lastSetting)
        return 0;
    _lastSetting = voltage;
    double volts = 0;
    if (!GeneralUtils::stringToDouble(voltage, volts) || volts < 0.0 || volts > 3.3)
        return -1;
    _voltage = volts;
    // 3.3 V maps to 4095 and the fraction is cut off: 1.65 V gives 2047.5, so 2047.
    int code = static_cast<int16_t>(std::trunc(volts / 3.3 * 4095.0));
    VESK_LOG_INFO("VeskSensoMCP4725::setData val=[%d]", code);
    _errorCode = writeMcp4725("/dev/i2c-1", 0x60, code);
    return 0;
}

int VeskSensorMCP4725::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    VESK_LOG_INFO("VeskSensoMCP4725::getInfo hasCached=[%d]", cached);
    // Marks a change on every call, cached or not.
    _changed = true;
    values[SensorTextIdConst::dacOut01] = _voltage;
    return 0;
}
