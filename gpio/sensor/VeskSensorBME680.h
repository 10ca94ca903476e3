#ifndef VESK_GPIO_SENSOR_VESKSENSORBME680_H
#define VESK_GPIO_SENSOR_VESKSENSORBME680_H

#include "gpio/sensor/VeskSensorBase.h"

// BME680 at 0x77, read through the air-quality runner: temperature, humidity,
// pressure, IAQ, CO2 and breath-VOC equivalents as the library delivers them.
class VeskSensorBME680 : public VeskSensorBase {
public:
    VeskSensorBME680(int type, SensorThresholds thresholds);
    ~VeskSensorBME680() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    double _temperature = 0;
    double _humidity = 0;
    double _pressure = 0;
    double _iaq = -500002.0;
    double _co2 = 0;
    double _vocs = 0;
};

#endif
