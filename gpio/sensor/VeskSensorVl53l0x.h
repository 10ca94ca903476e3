#ifndef VESK_GPIO_SENSOR_VESKSENSORVL53L0X_H
#define VESK_GPIO_SENSOR_VESKSENSORVL53L0X_H

#include "gpio/sensor/VeskSensorBase.h"

// VL53L0X distance sensor at 0x29 (mm; 1001 means no target), read on every pass.
class VeskSensorVl53l0x : public VeskSensorBase {
public:
    VeskSensorVl53l0x(int type, SensorThresholds thresholds);
    ~VeskSensorVl53l0x() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;
    bool isRealTime() override { return true; }

private:
};

#endif
