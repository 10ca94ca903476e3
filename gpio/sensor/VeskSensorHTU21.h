/*
 * Declares a temperature and humidity sensor that keeps an open I2C descriptor and the last values
 * between calls.
 */
#ifndef VESK_GPIO_SENSOR_VESKSENSORHTU21_H
#define VESK_GPIO_SENSOR_VESKSENSORHTU21_H

#include "gpio/sensor/VeskSensorBase.h"

// HTU21D at 0x40: temperature (°C), humidity (%RH).
class VeskSensorHTU21 : public VeskSensorBase {
public:
    VeskSensorHTU21(int type, SensorThresholds thresholds);
    ~VeskSensorHTU21() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    // Negative until init opens the bus; the destructor closes it.
    int _fd = -1;
    double _temperature = 0;
    double _humidity = 0;
};

#endif
