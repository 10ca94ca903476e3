#ifndef VESK_GPIO_SENSOR_VESKSENSORBME280_H
#define VESK_GPIO_SENSOR_VESKSENSORBME280_H

#include "gpio/sensor/VeskSensorBase.h"

// BME280 at 0x76: temperature (°C), humidity (%RH), pressure (Pa). Stored
// values are rounded to two decimals.
class VeskSensorBME280 : public VeskSensorBase {
public:
    VeskSensorBME280(int type, SensorThresholds thresholds);
    ~VeskSensorBME280() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    double _temperature = 0;
    double _humidity = 0;
    double _pressure = 0;
};

#endif
