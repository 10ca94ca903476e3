/*
 * Drives sixteen output pins from two JSON texts and reports the levels it last set. setData
 * compares each text with the one before, updates the matching half of _levels, packs it into a
 * byte and writes that port. getInfo does not read the chip; it copies _levels into the value map
 * under the pin keys. The hub calls setData on a new object before init, and later under its
 * sensor lock.
 */
#include "gpio/sensor/VeskSensorMCP23017.h"

#include "common/LogText.h"
#include "common/Logger.h"
#include "gpio/sensor/SimpleChips.h"
#include "records/GuiConst.h"
#include "records/JsonMap.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

namespace {

// The index is port * 8 + pin, the same as in _levels, so GPB3 is entry 11.
const std::string* const kKeys[16] = { &SensorTextIdConst::GPA0, &SensorTextIdConst::GPA1,
    &SensorTextIdConst::GPA2, &SensorTextIdConst::GPA3, &SensorTextIdConst::GPA4, &SensorTextIdConst::GPA5,
    &SensorTextIdConst::GPA6, &SensorTextIdConst::GPA7, &SensorTextIdConst::GPB0, &SensorTextIdConst::GPB1,
    &SensorTextIdConst::GPB2, &SensorTextIdConst::GPB3, &SensorTextIdConst::GPB4, &SensorTextIdConst::GPB5,
    &SensorTextIdConst::GPB6, &SensorTextIdConst::GPB7 };

} // namespace

VeskSensorMCP23017::VeskSensorMCP23017(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorMCP23017", thresholds, true)
{
}

VeskSensorMCP23017::~VeskSensorMCP23017() = default;

int VeskSensorMCP23017::init()
{
    return 0;
}

std::string VeskSensorMCP23017::getName()
{
    return SensorNameConst::mcp23017;
}

int VeskSensorMCP23017::setData(const std::string& portA, const std::string& portB)
{
    const std::string* texts[2] = { &portA, &portB };
    std::string* last[2] = { &_lastPortA, &_lastPortB };
    for (int port = 0; port < 2; ++port) {
        const std::string& text = *texts[port];
        // An empty text leaves the port alone, and an unchanged one is not written again.
        if (text.empty() || text == *last[port])
            continue;
        *last[port] = text;
        VESK_LOG_INFO(" VeskSensorMCP23017::setData=[%s]  ", LogText::escape(text).c_str());
        JsonMap map;
        map.parse(text);
        char letter = port == 0 ? 'A' : 'B';
        for (const auto& entry : map.getStrings()) {
            VESK_LOG_INFO(" VeskSensorMCP23017::key=[%s]  value=[%s] ", LogText::escape(entry.first).c_str(),
                LogText::escape(entry.second).c_str());
            const std::string& key = entry.first;
            // Key "A3" in the port A text sets entry 3, and "B5" in the port B text sets entry 13.
            // Other keys are ignored, and pins not named keep their level.
            if (key.size() == 2 && key[0] == letter && key[1] >= '0' && key[1] <= '7')
                _levels[port * 8 + (key[1] - '0')] = entry.second == GuiConst::textTrue ? 3.3 : 0;
        }
        _changed = true;
        uint8_t value = packPinLevels(_levels + port * 8);
        if (port == 0) {
            VESK_LOG_INFO(" VeskSensorMCP23017::pinoutA=[%d]  ", value);
            // If _errorCode ends up non-zero, the hub replaces this object; the new one starts
            // with empty last texts, so the settings are written again.
            _errorCode = writeMcp23017PortA("/dev/i2c-1", 0x20, value);
        } else {
            VESK_LOG_INFO(" VeskSensorMCP23017::pinoutB=[%d]  ", value);
            _errorCode = writeMcp23017PortB("/dev/i2c-1", 0x20, value);
        }
    }
    return 0;
}

int VeskSensorMCP23017::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    VESK_LOG_INFO("VeskSensorMCP23017::getInfo hasCached=[%d]", cached);
    for (int i = 0; i < 16; ++i)
        values[*kKeys[i]] = _levels[i];
    return 0;
}
