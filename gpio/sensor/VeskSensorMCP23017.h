#ifndef VESK_GPIO_SENSOR_VESKSENSORMCP23017_H
#define VESK_GPIO_SENSOR_VESKSENSORMCP23017_H

#include "gpio/sensor/VeskSensorBase.h"

// MCP23017 output expander at 0x20: pin levels GPA0..GPB7 (0 or 3.3) set through
// setData with JSON texts of port A and port B ("A0":"true", ...).
class VeskSensorMCP23017 : public VeskSensorBase {
public:
    VeskSensorMCP23017(int type, SensorThresholds thresholds);
    ~VeskSensorMCP23017() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;
    int setData(const std::string& portA, const std::string& portB) override;

private:
    double _levels[16] = {};
    std::string _lastPortA;
    std::string _lastPortB;
};

#endif
