/*
 * Reads temperature and humidity over an I2C file descriptor that init opens and the destructor
 * closes. Live getInfo calls pass both readings through update and then report the stored fields;
 * cached calls report the same fields with no bus access. A failed read sets the error code, so
 * later calls stop at the first check.
 */
#include "gpio/sensor/VeskSensorHTU21.h"

#include "common/Logger.h"
#include "gpio/sensor/Htu21.h"
#include "platform/wiringpi/wiringPi.h"
#include "platform/wiringpi/wiringPiI2C.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

#include <unistd.h>

VeskSensorHTU21::VeskSensorHTU21(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorHTU21", thresholds, false)
{
}

VeskSensorHTU21::~VeskSensorHTU21()
{
    // Zero is a valid descriptor; only a negative value means there is nothing to close.
    if (_fd >= 0)
        ::close(_fd);
}

int VeskSensorHTU21::init()
{
    wiringPiSetup();
    _fd = wiringPiI2CSetupInterface("/dev/i2c-1", 0x40);
    if (_fd < 0)
        _errorCode = -1;
    return _errorCode;
}

std::string VeskSensorHTU21::getName()
{
    return SensorNameConst::htu21d;
}

int VeskSensorHTU21::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    if (_errorCode != 0)
        return _errorCode;
    if (!cached) {
        float temperature = 0, humidity = 0;
        int rc = readHtu21(_fd, _errorCode, temperature, humidity);
        if (rc != 0) {
            VESK_LOG_ERROR("VeskSensorHTU21:: Read Error _returnCode=[%d]", rc);
            _errorCode = -1;
            // The map stays empty for this call; the next one returns the error code.
            return 0;
        }
        update(_temperature, temperature, _thresholds.temperature);
        update(_humidity, humidity, _thresholds.humidity);
    }
    values[SensorTextIdConst::temperature] = _temperature;
    values[SensorTextIdConst::humidity] = _humidity;
    VESK_LOG_INFO("VeskSensorHTU21::temperature=[%lf], humidity=[%lf]", _temperature, _humidity);
    return 0;
}
