/*
 * Reads temperature and humidity and, when the chip fails, changes which driver the hub picks for
 * address 0x44. init probes until the chip answers; live getInfo calls measure, and cached ones
 * return the stored pair. Both failure paths set the shared selection flag to true, so the hub's
 * create builds the SHT4X driver the next time it handles type 0.
 */
#include "gpio/sensor/VeskSensorSHT3X.h"

#include "common/Logger.h"
#include "gpio/Configuration.h"
#include "platform/sensorkits/Sensirion.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

namespace {

constexpr int kProbeAttempts = 1000;

} // namespace

VeskSensorSHT3X::VeskSensorSHT3X(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorSHT3X", thresholds, true)
{
}

VeskSensorSHT3X::~VeskSensorSHT3X()
{
    sht3xReleaseBus();
}

int VeskSensorSHT3X::init()
{
    sht3xInitBus();
    _errorCode = -1;
    // The first answer ends the loop; a silent chip costs all 1000 probes, with no pause between
    // them here.
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        if (sht3xProbe() == 0) {
            _errorCode = 0;
            return 0;
        }
    }
    Configuration::getInstance()->setShtSelect(true);
    return -1;
}

std::string VeskSensorSHT3X::getName()
{
    return SensorNameConst::sht3xd;
}

int VeskSensorSHT3X::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    if (_errorCode != 0)
        return _errorCode;
    if (cached) {
        values[SensorTextIdConst::temperature] = _temperature;
        values[SensorTextIdConst::humidity] = _humidity;
        return 0;
    }
    int32_t temperature = 0, humidity = 0;
    int ret = sht3xMeasureBlockingRead(&temperature, &humidity);
    if (ret != 0) {
        VESK_LOG_ERROR("VeskSensorSHT3X:: Read Error ret=[%d]", ret);
        Configuration::getInstance()->setShtSelect(true);
        _errorCode = -1;
        return -1;
    }
    // Thousandths to whole units: 23456 becomes 23.456.
    double t = temperature / 1000.0f;
    double h = humidity / 1000.0f;
    // A live call reports the fresh values, while cached calls report what update left in the
    // fields.
    values[SensorTextIdConst::temperature] = t;
    values[SensorTextIdConst::humidity] = h;
    update(_temperature, t, _thresholds.temperature);
    update(_humidity, h, _thresholds.humidity);
    VESK_LOG_INFO("VeskSensorSHT3X::temperature=[%lf], humidity=[%lf]", _temperature, _humidity);
    _errorCode = 0;
    return 0;
}
