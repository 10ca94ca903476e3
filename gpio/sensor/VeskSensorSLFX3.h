#ifndef VESK_GPIO_SENSOR_VESKSENSORSLFX3_H
#define VESK_GPIO_SENSOR_VESKSENSORSLFX3_H

#include "gpio/sensor/VeskSensorBase.h"

// SLF3x flow sensor at 0x08: reports its raw temperature count.
class VeskSensorSLFX3 : public VeskSensorBase {
public:
    VeskSensorSLFX3(int type, SensorThresholds thresholds);
    ~VeskSensorSLFX3() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
};

#endif
