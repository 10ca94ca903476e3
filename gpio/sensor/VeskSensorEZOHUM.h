/*
 * Keeps the board object, the humidity and temperature values and a retry count between readings;
 * the hub calls init before getInfo.
 */
#ifndef VESK_GPIO_SENSOR_VESKSENSOREZOHUM_H
#define VESK_GPIO_SENSOR_VESKSENSOREZOHUM_H

#include "gpio/sensor/VeskSensorBase.h"

// EZO humidity circuit at 111 (0x6F): humidity (%RH) and temperature (°C).
class VeskSensorEZOHUM : public VeskSensorBase {
public:
    VeskSensorEZOHUM(int type, SensorThresholds thresholds);
    ~VeskSensorEZOHUM() override;

    int init() override;
    std::string getName() override;
    int getInfo(SensorValueMap& values, bool cached) override;

private:
    // Declared in place, so this header needs no board include.
    class EzoI2cHum* _board = nullptr;
    double _humidity = 0;
    double _temperature = 0;
    double _lastRawTemperature = -100.0;
    double _lastRawHumidity = -1.0;
    int _retry = 0;
};

#endif
