#ifndef VESK_GPIO_SENSOR_VESKSENSORSGP40_H
#define VESK_GPIO_SENSOR_VESKSENSORSGP40_H

#include "gpio/sensor/VeskSensorBase.h"

// SGP40 at 0x59: the VOC index, reported on every reading.
class VeskSensorSGP40 : public VeskSensorBase {
public:
    VeskSensorSGP40(int type, SensorThresholds thresholds);
    ~VeskSensorSGP40() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    double _vocIndex = 0;
};

#endif
