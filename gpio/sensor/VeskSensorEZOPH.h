/*
 * Declares a pH sensor object that owns its board object and keeps the last value for cached
 * reads.
 */
#ifndef VESK_GPIO_SENSOR_VESKSENSOREZOPH_H
#define VESK_GPIO_SENSOR_VESKSENSOREZOPH_H

#include "gpio/sensor/VeskSensorBase.h"

// EZO pH circuit at 99 (0x63).
class VeskSensorEZOPH : public VeskSensorBase {
public:
    VeskSensorEZOPH(int type, SensorThresholds thresholds);
    ~VeskSensorEZOPH() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    class EzoI2cPH* _board = nullptr;
    double _pH = 0;
    // Readings without data since the last good one.
    int _retry = 0;
};

#endif
