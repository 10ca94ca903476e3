#ifndef VESK_GPIO_SENSOR_VESKSENSORADS1115_H
#define VESK_GPIO_SENSOR_VESKSENSORADS1115_H

#include "gpio/sensor/VeskSensorBase.h"

// ADS1115 converter at 0x48: the four single-ended inputs in volts, read on every
// pass (a real-time sensor).
class VeskSensorADS1115 : public VeskSensorBase {
public:
    VeskSensorADS1115(int type, SensorThresholds thresholds);
    ~VeskSensorADS1115() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;
    bool isRealTime() override { return true; }

private:
    double _channels[4] = {};
};

#endif
