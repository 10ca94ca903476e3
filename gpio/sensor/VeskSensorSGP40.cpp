/*
 * Reports a VOC index obtained from the chip's driver library. init starts the library, live
 * getInfo calls measure and store the index, and cached ones repeat it. A failed measurement sets
 * the error code, which makes later calls return at once.
 */
#include "gpio/sensor/VeskSensorSGP40.h"

#include "common/Logger.h"
#include "platform/sensorkits/Sensirion.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

VeskSensorSGP40::VeskSensorSGP40(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorSGP40", thresholds, true)
{
}

VeskSensorSGP40::~VeskSensorSGP40()
{
    sgp40ReleaseBus();
}

int VeskSensorSGP40::init()
{
    _errorCode = -1;
    // Only this one result counts as a failure; any other return value lets init succeed.
    if (sgp40Start() != kSgp40ProbeFailed)
        _errorCode = 0;
    return _errorCode;
}

std::string VeskSensorSGP40::getName()
{
    return SensorNameConst::sgp40;
}

int VeskSensorSGP40::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    if (_errorCode != 0)
        return _errorCode;
    if (cached) {
        values[SensorTextIdConst::vocIndex] = _vocIndex;
        return 0;
    }
    int32_t index = 0;
    int ret = sgp40MeasureVocIndex(&index);
    if (ret != 0) {
        VESK_LOG_ERROR("VeskSensorSGP40:: Read Error ret=[%d]", ret);
        _errorCode = -1;
        return -1;
    }
    _vocIndex = index;
    // Set on each good measurement, even when the index is the same as before.
    _changed = true;
    values[SensorTextIdConst::vocIndex] = _vocIndex;
    VESK_LOG_INFO("VeskSensorSGP40::voc_index=[%lf] ", _vocIndex);
    return 0;
}
