#ifndef VESK_GPIO_SENSOR_VESKSENSOR_H
#define VESK_GPIO_SENSOR_VESKSENSOR_H

#include "records/JsonHttpdDeviceInfo.h"

#include <string>
#include <vector>

// The sensor hub as the device object uses it.
class VeskSensor {
public:
    virtual ~VeskSensor() = default;
    // One scan of I2C bus 1 into `types`: 0, or -1 when the bus cannot be opened.
    virtual int detectSensorType(std::vector<int>& types) = 0;
    // The readings of the latest pass, stamped with the current time.
    virtual void getSensors(JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& info) = 0;
    // Names of the sensors that reported a change in the latest pass.
    virtual std::vector<std::string> getSensorNames() = 0;
    virtual void setMCP23017Ouput() = 0;
    virtual void setMCP4725Ouput() = 0;
};

#endif
