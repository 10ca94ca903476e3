/*
 * Reads humidity and temperature from a board object that init creates and this class owns. A
 * fresh reading passes a status check, a temperature range check and a jump check against the last
 * accepted reading before it is reported and stored. Refused readings leave the stored values as
 * they were, and cached calls return those.
 */
#include "gpio/sensor/VeskSensorEZOHUM.h"

#include "common/Logger.h"
#include "gpio/sensor/Ezo_board.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

VeskSensorEZOHUM::VeskSensorEZOHUM(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorEZOHUM", thresholds, false)
{
}

VeskSensorEZOHUM::~VeskSensorEZOHUM()
{
    delete _board;
}

int VeskSensorEZOHUM::init()
{
    // Frees the board of an earlier init call; deleting null does nothing.
    delete _board;
    _board = new EzoI2cHum("/dev/i2c-1", 111);
    _board->enableOutputs();
    return 0;
}

std::string VeskSensorEZOHUM::getName()
{
    return SensorNameConst::ezoHum;
}

int VeskSensorEZOHUM::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    // Once set to -1 the code is not cleared here, so the board is no longer read.
    if (_errorCode != 0)
        return _errorCode;
    if (cached) {
        values[SensorTextIdConst::humidity] = _humidity;
        values[SensorTextIdConst::temperature] = _temperature;
        return 0;
    }
    if (!_board)
        return 0;
    float humidity = 0, temperature = 0;
    int rc = _board->readHumidityTemperature(humidity, temperature);
    if (rc == Ezo_board::FAIL || rc == Ezo_board::NOT_READY || rc == Ezo_board::NO_DATA) {
        VESK_LOG_ERROR("VeskSensorEZOHUM:: Read Error rc[%d] and _retry=[%d]", rc, _retry);
        // FAIL ends reading at once. The other two states repeat the stored values twice, and the
        // third miss sets the error, counting from the last accepted reading.
        if (rc == Ezo_board::FAIL) {
            _errorCode = -1;
        } else if (++_retry > 2) {
            _errorCode = -1;
        } else {
            values[SensorTextIdConst::humidity] = _humidity;
            values[SensorTextIdConst::temperature] = _temperature;
        }
        return 0;
    }
    // Shares the miss counter with the states above. The first two misses return with an empty
    // map, later ones return -1, but the error code stays 0 and reading goes on.
    if (temperature < -100 || temperature > 100) {
        if (++_retry > 2)
            return -1;
        return _errorCode;
    }
    // -100 and, below, -1 mean that no earlier reading exists, so the first one skips the jump
    // check. After 22 °C, a reading of 70 differs by 48 and is refused.
    if (_lastRawTemperature != -100.0 && std::fabs(temperature - _lastRawTemperature) > 40.0) {
        VESK_LOG_INFO(
            "VeskSensorEZOHUM:new_threshold_temp=[%lf]", std::fabs(temperature - _lastRawTemperature));
        return -1;
    }
    if (_lastRawHumidity != -1.0 && std::fabs(humidity - _lastRawHumidity) > 50.0) {
        VESK_LOG_INFO("VeskSensorEZOHUM:new_threshold_hum=[%lf]", std::fabs(humidity - _lastRawHumidity));
        return -1;
    }
    // Clamped after the jump check, so 103 is reported and remembered as 100.
    if (humidity > 100)
        humidity = 100;
    _lastRawTemperature = temperature;
    _lastRawHumidity = humidity;
    values[SensorTextIdConst::humidity] = humidity;
    values[SensorTextIdConst::temperature] = temperature;
    if (!update(_humidity, humidity, _thresholds.humidity))
        VESK_LOG_INFO("VeskSensorEZOHUM:: humidityThreshold=[%lf] sensorConfigs.humidityThreshold=[%lf]",
            std::fabs(_humidity - humidity), _thresholds.humidity);
    // Temperature is stored without a threshold and does not raise the changed flag; only humidity
    // does.
    _temperature = temperature;
    VESK_LOG_INFO("VeskSensorEZOHUM::_hum=[%lf]  and hum=[%lf]", _humidity, static_cast<double>(humidity));
    VESK_LOG_INFO("VeskSensorEZOHUM::_temperature=[%lf]  and airTemperature=[%lf]", _temperature,
        static_cast<double>(temperature));
    // Only an accepted reading restarts the miss count.
    _retry = 0;
    return 0;
}
