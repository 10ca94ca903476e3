/*
 * Measures current, voltage, shunt voltage and power through a driver object that init builds from
 * the type code and the address flag. Each live getInfo takes four readings, rounds them and
 * checks the driver's error state once at the end; cached calls repeat the stored numbers.
 */
#include "gpio/sensor/VeskSensorINA219.h"

#include "common/Logger.h"
#include "gpio/sensor/Ina219Driver.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

namespace {

// Rounds to steps of 1/scale, halves away from zero: 12.3456 with scale 1000 becomes 12345.6, then
// 12346, then 12.346. The division is done in float and only then widened to double.
double roundFloat(float v, float scale)
{
    return std::roundf(v * scale) / scale;
}

} // namespace

VeskSensorINA219::VeskSensorINA219(int type, SensorThresholds thresholds, uint8_t addressFlag)
    : VeskSensorBase(type, "VeskSensorINA219", thresholds, false)
    , _addressFlag(addressFlag != 0)
{
}

VeskSensorINA219::~VeskSensorINA219()
{
    // The driver is null when init never ran; otherwise its bus is closed while the object still
    // exists.
    if (_driver)
        _driver->closeBus();
    delete _driver;
}

int VeskSensorINA219::init()
{
    // Type 20 gets its own driver constants. The hub passes flag 0 with it, giving 0x42, and flag
    // 1 with type 19, giving 0x41.
    if (_type == 20)
        _driver = new Ina219Driver(_addressFlag ? 0x41 : 0x42, 0.004f, 20.0f);
    else
        _driver = new Ina219Driver(_addressFlag ? 0x41 : 0x42, 0.1f, 3.2f);
    _driver->configure(
        Ina219Driver::RANGE_16V, Ina219Driver::GAIN_320MV, Ina219Driver::ADC_12BIT, Ina219Driver::ADC_12BIT);
    if (_driver->hasError())
        _errorCode = -1;
    return 0;
}

std::string VeskSensorINA219::getName()
{
    return _type == 20 ? SensorNameConst::ina219_42h : SensorNameConst::ina219;
}

int VeskSensorINA219::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    if (!_driver)
        return 0;
    if (!cached) {
        // Set on every live read, without comparing against a threshold.
        _changed = true;
        _current = roundFloat(_driver->current(), 1000.0f);
        _voltage = roundFloat(_driver->busVoltage(), 1000.0f);
        _shuntVoltage = roundFloat(_driver->shuntVoltage(), 100.0f);
        _power = roundFloat(_driver->power(), 100.0f);
        if (_driver->hasError()) {
            VESK_LOG_ERROR("INA219 read error ");
            _errorCode = -1;
        }
    }
    values[SensorTextIdConst::current] = _current;
    values[SensorTextIdConst::voltage] = _voltage;
    values[SensorTextIdConst::shunt_voltage] = _shuntVoltage;
    values[SensorTextIdConst::power] = _power;
    VESK_LOG_INFO("VeskSensorINA219:: current=[%lf]mA, Voltage=[%lf]V, shunt_voltage=[%lf]mV,  power=[%lf]mW",
        _current, _voltage, _shuntVoltage, _power);
    return 0;
}
