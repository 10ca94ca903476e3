/*
 * Reads a flow sensor in continuous mode and reports one value, the raw temperature count. init
 * stops a running measurement, reads and prints the chip's identity, then starts the water
 * measurement; live getInfo calls fetch one raw set each. No reading is stored, so cached calls
 * return an empty map.
 */
#include "gpio/sensor/VeskSensorSLFX3.h"

#include "platform/sensorkits/Sensirion.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

#include <cstdio>

VeskSensorSLFX3::VeskSensorSLFX3(int type, SensorThresholds thresholds)
    : VeskSensorBase(type, "VeskSensorSLFX3", thresholds, false)
{
}

VeskSensorSLFX3::~VeskSensorSLFX3()
{
    slf3xReleaseBus();
}

int VeskSensorSLFX3::init()
{
    // Stays -1 through each early return and is cleared only once the measurement has started.
    _errorCode = -1;
    slf3xInitBus();
    // A measurement left running by an earlier run is ended before the chip is asked for its
    // identity.
    slf3xStopContinuousMeasurement();
    uint32_t productIdentifier = 0;
    uint8_t serial[8] = {};
    int rc = slf3xReadProductIdentifier(&productIdentifier, serial);
    if (rc != 0) {
        std::printf("error executing read_product_identifier(): %i\n", rc);
        return rc;
    }
    std::printf("product_identifier: %u ", productIdentifier);
    std::printf("serial_number: ");
    for (uint8_t b : serial)
        std::printf("%02x", b);
    std::printf("\n");
    rc = slf3xStartH2oContinuousMeasurement();
    if (rc != 0) {
        std::printf("error executing start_h2o_continuous_measurement(): %i\n", rc);
        return rc;
    }
    _errorCode = 0;
    return 0;
}

std::string VeskSensorSLFX3::getName()
{
    return SensorNameConst::slf3x;
}

int VeskSensorSLFX3::getInfo(SensorValueMap& values, bool cached)
{
    values.clear();
    if (_errorCode != 0 || cached)
        return _errorCode;
    int16_t flow = 0, temperature = 0;
    uint16_t flags = 0;
    int rc = slf3xReadMeasurementDataRaw(&flow, &temperature, &flags);
    if (rc != 0) {
        std::printf("error executing read_measurement_data_raw(): %i\n", rc);
        _errorCode = -1;
        return -1;
    }
    std::printf("raw_flow: %i ", flow);
    std::printf("raw_temperature: %i ", temperature);
    std::printf("signaling_flags: %02x\n", flags);
    // An unscaled count, not degrees; flow and flags are only printed.
    values[SensorTextIdConst::temperature] = temperature;
    _errorCode = 0;
    return 0;
}
