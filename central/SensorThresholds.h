#ifndef VESK_CENTRAL_SENSORTHRESHOLDS_H
#define VESK_CENTRAL_SENSORTHRESHOLDS_H

// Change thresholds of the sensor readings: a reading counts as changed only
// when it moves strictly more than its threshold.
struct SensorThresholds {
    double temperature = 0;
    double humidity = 0;
    double pressure = 0;
    double iaq = 0;
    double brightness = 0;
    double pH = 0;
    double salinity = 0;
    double windspeed = 0;
};

#endif
