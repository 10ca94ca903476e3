/*
 * Turns one light reading per uncached call into a brightness value. The bus is opened inside each
 * read, so init has nothing to prepare.
 */
#include "gpio/sensor/VeskSensorBH1750.h"

#include "common/Logger.h"
#include "gpio/sensor/SimpleChips.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

VeskSensorBH1750::VeskSensorBH1750(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorBH1750", thresholds, false)
{
}

VeskSensorBH1750::~VeskSensorBH1750() = default;

int VeskSensorBH1750::init()
{
    return 0;
}

std::string VeskSensorBH1750::getName()
{
    return SensorNameConst::ht1750;
}

int VeskSensorBH1750::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    if (cached) {
        values[SensorTextIdConst::brightness] = _brightness;
        return 0;
    }
    int rc = readBh1750("/dev/i2c-1", 0x23);
    // Leaves the map empty and returns 0; the next uncached call tries again, and a success clears
    // the error code.
    if (rc < 0) {
        VESK_LOG_ERROR("BH1750 read error rc=[%d]", rc);
        _errorCode = -1;
        return 0;
    }
    _changed = true;
    values[SensorTextIdConst::brightness] = rc;
    // With threshold 10 and 100 stored, a reading of 105 is reported now, but cached calls keep
    // returning 100.
    update(_brightness, rc, _thresholds.brightness);
    VESK_LOG_INFO("VeskSensorBH1750::brightness=[%lf]", _brightness);
    _errorCode = 0;
    return 0;
}
