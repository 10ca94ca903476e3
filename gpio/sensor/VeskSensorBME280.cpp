/*
 * Reads compensated samples, scales them and hands the fresh values to the caller, while a
 * separate rounded copy serves cached calls. That copy moves only when a reading leaves its
 * threshold band. init must open the chip before the first read, and the destructor closes it.
 */
#include "gpio/sensor/VeskSensorBME280.h"

#include "common/Logger.h"
#include "gpio/sensor/Bme280Glue.h"
#include "gpio/sensor/VeskSensorSmartSocketAtTiny24.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

VeskSensorBME280::VeskSensorBME280(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorBME280", thresholds, false)
{
}

VeskSensorBME280::~VeskSensorBME280()
{
    closeBme280();
}

int VeskSensorBME280::init()
{
    if (openBme280("/dev/i2c-1") != 0)
        _errorCode = -1;
    return _errorCode;
}

std::string VeskSensorBME280::getName()
{
    return SensorNameConst::bme280;
}

int VeskSensorBME280::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    // An error from init or from a failed read is permanent: nothing here resets it, so each later
    // call ends at this point with an empty map.
    if (_errorCode < 0) {
        VESK_LOG_ERROR("VeskSensorBME280:: init Error");
        return _errorCode;
    }
    if (cached) {
        values[SensorTextIdConst::temperature] = _temperature;
        values[SensorTextIdConst::humidity] = _humidity;
        values[SensorTextIdConst::pressure] = _pressure;
        return _errorCode;
    }
    Bme280Data sample;
    if (!readBme280Sample(sample)) {
        VESK_LOG_ERROR("VeskSensorBME280:: Read Error");
        _errorCode = -1;
        return -1;
    }
    // Raw 2345 becomes 23.45; for humidity, 51200 / 1024 = 50.
    double temperature = static_cast<float>(sample.temperature) * 0.01f;
    double pressure = static_cast<float>(sample.pressure) * 0.01f;
    double humidity = static_cast<float>(sample.humidity) / 1024.0f;
    values[SensorTextIdConst::temperature] = temperature;
    values[SensorTextIdConst::humidity] = humidity;
    values[SensorTextIdConst::pressure] = pressure;
    // The unrounded reading is tested here, so -1.0 makes update accept the rounded one
    // unconditionally. With 49.5 %RH stored and a threshold of 0.5, a reading of 50.003 passes,
    // but its rounded 50.00 would fail a second test.
    if (std::fabs(_temperature - temperature) > _thresholds.temperature)
        update(_temperature, roundTo2Decimals(temperature), -1.0);
    if (std::fabs(_humidity - humidity) > _thresholds.humidity)
        update(_humidity, roundTo2Decimals(humidity), -1.0);
    if (std::fabs(_pressure - pressure) > _thresholds.pressure)
        update(_pressure, roundTo2Decimals(pressure), -1.0);
    VESK_LOG_INFO("VeskSensorBME280::temperature=[%lf], humidity=[%lf], pressure=[%lf]", _temperature,
        _humidity, _pressure);
    return _errorCode;
}
