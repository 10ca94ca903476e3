#ifndef VESK_GPIO_SENSOR_VESKSENSORSHT4X_H
#define VESK_GPIO_SENSOR_VESKSENSORSHT4X_H

#include "gpio/sensor/VeskSensorBase.h"

// SHT4x at 0x44 (type 0) or 0x45 (type 11): temperature (°C), humidity (%RH). A
// failing chip at 0x44 hands the address back to the SHT3x driver.
class VeskSensorSHT4X : public VeskSensorBase {
public:
    VeskSensorSHT4X(int type, SensorThresholds thresholds);
    ~VeskSensorSHT4X() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    int address() const;

    double _temperature = 0;
    double _humidity = 0;
};

#endif
