#ifndef VESK_GPIO_SENSOR_VESKSENSORBH1750_H
#define VESK_GPIO_SENSOR_VESKSENSORBH1750_H

#include "gpio/sensor/VeskSensorBase.h"

// BH1750 light sensor at 0x23: the raw count as brightness; retried on every call.
class VeskSensorBH1750 : public VeskSensorBase {
public:
    VeskSensorBH1750(int type, SensorThresholds thresholds);
    ~VeskSensorBH1750() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    double _brightness = 0;
};

#endif
