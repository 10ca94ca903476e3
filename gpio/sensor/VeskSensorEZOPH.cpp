/*
 * Reads pH from an EZO circuit and keeps the last value for cached calls and short gaps in the
 * data. init creates the board object, live getInfo calls read through it, and a non-zero error
 * code ends reading until the hub replaces the object.
 */
#include "gpio/sensor/VeskSensorEZOPH.h"

#include "common/Logger.h"
#include "gpio/sensor/Ezo_board.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

VeskSensorEZOPH::VeskSensorEZOPH(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorEZOPH", thresholds, false)
{
}

VeskSensorEZOPH::~VeskSensorEZOPH()
{
    delete _board;
}

int VeskSensorEZOPH::init()
{
    // Deleting a null pointer does nothing, so a first and a repeated init both work.
    delete _board;
    _board = new EzoI2cPH("/dev/i2c-1", 99);
    return 0;
}

std::string VeskSensorEZOPH::getName()
{
    return SensorNameConst::ezopH;
}

int VeskSensorEZOPH::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    if (_errorCode != 0)
        return _errorCode;
    if (cached) {
        values[SensorTextIdConst::ph] = _pH;
        return 0;
    }
    if (!_board)
        return 0;
    float pH = 0;
    int rc = _board->readPH(pH);
    if (rc == Ezo_board::FAIL || rc == Ezo_board::NOT_READY || rc == Ezo_board::NO_DATA) {
        VESK_LOG_ERROR("VeskSensorEZOPH:: Read Error rc[%d] and _retry=[%d]", rc, _retry);
        if (rc == Ezo_board::FAIL) {
            _errorCode = -1;
        } else if (++_retry > 2) {
            _errorCode = -1;
        } else {
            values[SensorTextIdConst::ph] = _pH;
        }
        return 0;
    }
    if (!update(_pH, pH, _thresholds.pH))
        VESK_LOG_INFO("VeskSensorEZOPH:: pHThreshold=[%lf] sensorConfigs.phThresholdd=[%lf]",
            std::fabs(_pH - pH), _thresholds.pH);
    // Reports what update left in _pH, which can differ from the raw reading.
    values[SensorTextIdConst::ph] = _pH;
    VESK_LOG_INFO("VeskSensorEZOPH::_pH=[%lf]  and pH=[%lf]  ", _pH, static_cast<double>(pH));
    _retry = 0;
    return 0;
}
