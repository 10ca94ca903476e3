#ifndef VESK_GPIO_SENSOR_VESKSENSORSHT3X_H
#define VESK_GPIO_SENSOR_VESKSENSORSHT3X_H

#include "gpio/sensor/VeskSensorBase.h"

// SHT3x at 0x44: temperature (°C), humidity (%RH). A failing chip hands 0x44 to
// the SHT4x driver for the next try.
class VeskSensorSHT3X : public VeskSensorBase {
public:
    VeskSensorSHT3X(int type, SensorThresholds thresholds);
    ~VeskSensorSHT3X() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    double _temperature = 0;
    double _humidity = 0;
};

#endif
