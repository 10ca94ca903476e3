#ifndef VESK_GPIO_SENSOR_VESKSENSORBASE_H
#define VESK_GPIO_SENSOR_VESKSENSORBASE_H

#include "central/SensorThresholds.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>

// One sensor's readings: text id to value.
using SensorValueMap = std::map<std::string, double>;

// One supported I2C chip as the sensor hub sees it. The hub creates it with
// its type code, calls init (0 keeps the object), then reads it with getInfo
// once a second: fresh when `cached` is false, the stored values when true.
// A stored value is replaced only when it moves strictly more than its
// threshold, and that raises the changed flag that isChanged hands out once.
class VeskSensorBase {
public:
    VeskSensorBase(int type, const char* className, const SensorThresholds& thresholds, bool changed)
        : _type(type)
        , _className(className)
        , _thresholds(thresholds)
        , _changed(changed)
    {
    }
    virtual ~VeskSensorBase() = default;
    VeskSensorBase(const VeskSensorBase&) = delete;
    VeskSensorBase& operator=(const VeskSensorBase&) = delete;

    virtual int init() = 0;
    virtual int getType() { return _type; }
    virtual std::string getName() = 0;
    virtual int getInfo(SensorValueMap& values, bool cached) = 0;
    // Input sensors only log the settings.
    virtual int setData(const std::string& first, const std::string& second);
    virtual bool isRealTime() { return false; }
    virtual bool isChanged()
    {
        bool changed = _changed;
        _changed = false;
        return changed;
    }
    virtual int getErrorCode() { return _errorCode; }

protected:
    // Stores `fresh` into `stored` when it moved strictly more than `threshold`.
    bool update(double& stored, double fresh, double threshold)
    {
        if (!(std::fabs(stored - fresh) > threshold))
            return false;
        stored = fresh;
        _changed = true;
        return true;
    }

    int _type;
    const char* _className;
    SensorThresholds _thresholds;
    int _errorCode = 0;
    bool _changed;
};

#endif
