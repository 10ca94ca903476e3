#ifndef VESK_GPIO_SENSOR_SENSORDATACOLLECTOR_H
#define VESK_GPIO_SENSOR_SENSORDATACOLLECTOR_H

#include "records/JsonHttpdDeviceInfo.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Collects one sensor's snapshots and writes their averages as one line of
// the sensor's monthly CSV file "<directory>/<yyyy_mm>_<name>.csv" (under
// VESK_ROOT): a header "Epoch,<keys>" when the file is new, then
// "<epoch>,<average or N.A>...". Values of -50000 or less mark failed readings.
class SensorDataCollector {
public:
    SensorDataCollector(
        const std::string& directory, const std::string& name, const std::vector<std::string>& keys);

    std::string getName() const { return _name; }
    void addSample(const JsonHttpdDeviceInfo::Sensor& sample);
    void clearSamples();
    // The averages of the samples (keys with at least one valid value).
    JsonHttpdDeviceInfo::Sensor average();
    // Appends the averages to the month's file and drops the samples. 0.
    int recordToDisk(const std::string& monthKey, int64_t epoch);

private:
    JsonHttpdDeviceInfo::Sensor averageLocked();

    std::string _directory;
    std::string _name;
    std::vector<std::string> _keys;
    std::vector<JsonHttpdDeviceInfo::Sensor> _samples;
    std::unordered_map<std::string, double> _sums;
    std::unordered_map<std::string, int> _counts;
    // Samples arrive on the hub thread and are written from the dispatch thread.
    std::mutex _mutex;
};

#endif
