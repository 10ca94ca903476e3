/*
 * Delivers one filtered distance per pass from two ranges taken 200 ms apart. A failed open is
 * kept in _errorCode, while init returns 0 either way; getInfo then returns that code with an
 * empty map. The driver's descriptor is process-wide, so destroying an object closes it for any
 * other user too.
 */
#include "gpio/sensor/VeskSensorVl53l0x.h"

#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "gpio/sensor/Vl53l0x.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

#include <cstdlib>

namespace {

constexpr int kNoTarget = 1001;

} // namespace

VeskSensorVl53l0x::VeskSensorVl53l0x(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorVl53l0x", thresholds, true)
{
}

VeskSensorVl53l0x::~VeskSensorVl53l0x()
{
    vl53l0xClose();
}

int VeskSensorVl53l0x::init()
{
    if (vl53l0xInit(1, 0x29, 1) == 1) {
        _errorCode = 0;
        int model = 0, revision = 0;
        vl53l0xGetModel(&model, &revision);
        VESK_LOG_INFO("VL53L0X device successfully opened.");
        VESK_LOG_INFO("Model ID - %d", model);
        VESK_LOG_INFO("Revision ID - %d", revision);
    } else {
        _errorCode = -1;
        VESK_LOG_INFO("VL53L0X device can't open");
    }
    return 0;
}

std::string VeskSensorVl53l0x::getName()
{
    return SensorNameConst::vl53l0x;
}

int VeskSensorVl53l0x::getInfo(SensorValueMap& values, bool)
{
    values.clear();
    if (_errorCode != 0)
        return _errorCode;
    int first = vl53l0xReadDistance();
    VeskEnvironment::sleepMillis(200);
    int second = vl53l0xReadDistance();
    int distance;
    // Only 31 to 999 mm, confirmed by a second range less than 30 mm away, is kept: 500 then 529
    // gives 500, 500 then 530 gives 1001. The driver's -1 and 65535 fail one of these tests.
    if (first < 31 || first > 999) {
        VESK_LOG_INFO("Distance = %d mm", first);
        distance = kNoTarget;
    } else if (std::abs(first - second) >= 30) {
        distance = kNoTarget;
    } else {
        VESK_LOG_INFO("Distance = %d mm", first);
        distance = first;
        _changed = true;
    }
    values[SensorTextIdConst::distance] = distance;
    return 0;
}
