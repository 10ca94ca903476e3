#ifndef VESK_GPIO_SENSOR_VESKSENSORSCD4X_H
#define VESK_GPIO_SENSOR_VESKSENSORSCD4X_H

#include "gpio/sensor/VeskSensorBase.h"

// SCD4x at 0x62: CO2 (ppm), temperature (°C), humidity (%RH) from its periodic
// measurement.
class VeskSensorSCD4X : public VeskSensorBase {
public:
    VeskSensorSCD4X(int type, SensorThresholds thresholds);
    ~VeskSensorSCD4X() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    bool _started = false;
    double _co2 = 0;
    double _temperature = 0;
    double _humidity = 0;
};

#endif
