#ifndef VESK_GPIO_SENSOR_VESKSENSORINA219_H
#define VESK_GPIO_SENSOR_VESKSENSORINA219_H

#include "gpio/sensor/VeskSensorBase.h"

// INA219 at 0x41 (address flag set) or 0x42: current (mA), bus voltage (V), shunt
// voltage (mV) and power (mW).
class VeskSensorINA219 : public VeskSensorBase {
public:
    VeskSensorINA219(int type, SensorThresholds thresholds, uint8_t addressFlag);
    ~VeskSensorINA219() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    class Ina219Driver* _driver = nullptr;
    bool _addressFlag;
    double _current = 0;
    double _voltage = 0;
    double _shuntVoltage = 0;
    double _power = 0;
};

#endif
