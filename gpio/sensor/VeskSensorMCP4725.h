/*
 * Declares a voltage output that keeps the accepted voltage and the last setting text between
 * calls.
 */
#ifndef VESK_GPIO_SENSOR_VESKSENSORMCP4725_H
#define VESK_GPIO_SENSOR_VESKSENSORMCP4725_H

#include "gpio/sensor/VeskSensorBase.h"

// MCP4725 converter at 0x60: output voltage 0..3.3 V set through setData.
class VeskSensorMCP4725 : public VeskSensorBase {
public:
    VeskSensorMCP4725(int type, SensorThresholds thresholds);
    ~VeskSensorMCP4725() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;
    int setData(const std::string& voltage, const std::string& unused) override;

private:
    double _voltage = 0;
    // Compared with each new text so that an unchanged setting is not sent again.
    std::string _lastSetting;
};

#endif
