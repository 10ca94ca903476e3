/*
 * Reads CO2, temperature and humidity from a chip that measures periodically by itself. init stops
 * and resets the chip and prints its serial number; the first live getInfo starts the measurement,
 * and each live call asks whether a sample is ready before fetching it. Accepted samples are
 * stored for cached calls. A failed start, a failed read or an invalid sample sets the error code,
 * while a failed ready check does not.
 */
#include "gpio/sensor/VeskSensorSCD4X.h"

#include "common/VeskEnvironment.h"
#include "platform/sensorkits/Sensirion.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

#include <cstdio>

VeskSensorSCD4X::VeskSensorSCD4X(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorSCD4X", thresholds, true)
{
}

VeskSensorSCD4X::~VeskSensorSCD4X()
{
    scd4xReleaseBus();
}

int VeskSensorSCD4X::init()
{
    if (scd4xInitBus() != 0) {
        _errorCode = -1;
        return -1;
    }
    scd4xWakeUp();
    // The chip may still be measuring from an earlier run and accepts few commands in that state,
    // so it is stopped before the reset and the serial query.
    scd4xStopPeriodicMeasurement();
    scd4xReinit();
    uint16_t a = 0, b = 0, c = 0;
    // The serial number is only printed; a failure here does not fail init.
    int rc = scd4xGetSerialNumber(&a, &b, &c);
    if (rc != 0)
        std::printf("Error executing scd4x_get_serial_number(): %i\n", rc);
    else
        std::printf("serial: 0x%04x%04x%04x\n", a, b, c);
    return _errorCode;
}

std::string VeskSensorSCD4X::getName()
{
    return SensorNameConst::scd4x;
}

int VeskSensorSCD4X::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    if (_errorCode != 0)
        return _errorCode;
    if (cached) {
        values[SensorTextIdConst::temperature] = _temperature;
        values[SensorTextIdConst::humidity] = _humidity;
        values[SensorTextIdConst::co2] = _co2;
        return 0;
    }
    // Started once per object. Nothing here waits for the first sample: calls return without
    // values until the chip reports one ready.
    if (!_started) {
        _started = true;
        int rc = scd4xStartPeriodicMeasurement();
        if (rc != 0) {
            std::printf("Error executing scd4x_start_periodic_measurement(): %i\n", rc);
            _errorCode = -1;
        }
        std::printf("Waiting for first measurement... (5 sec)\n");
    }
    VeskEnvironment::sleepMillis(100);
    bool ready = false;
    int rc = scd4xGetDataReadyFlag(&ready);
    if (rc != 0) {
        std::printf("Error executing scd4x_get_data_ready_flag(): %i\n", rc);
        return _errorCode;
    }
    if (!ready)
        return _errorCode;
    uint16_t co2 = 0;
    int32_t temperature = 0, humidity = 0;
    rc = scd4xReadMeasurement(&co2, &temperature, &humidity);
    if (rc != 0) {
        std::printf("Error executing scd4x_read_measurement(): %i\n", rc);
        _errorCode = -1;
        return -1;
    }
    // A CO2 value of 0 marks an invalid sample; the stored values stay as they were.
    if (co2 == 0) {
        std::printf("Invalid sample detected, skipping.\n");
        _errorCode = -1;
        return -1;
    }
    _co2 = co2;
    // The driver delivers thousandths: 23456 becomes 23.456.
    _temperature = temperature * 0.001;
    _humidity = humidity * 0.001;
    _changed = true;
    std::printf("CO2: %u\n", co2);
    std::printf("Temperature: %d m°C\n", temperature);
    std::printf("Humidity: %d mRH\n", humidity);
    values[SensorTextIdConst::temperature] = _temperature;
    values[SensorTextIdConst::humidity] = _humidity;
    values[SensorTextIdConst::co2] = _co2;
    _errorCode = 0;
    return 0;
}
