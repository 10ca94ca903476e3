/*
 * Buffers sensor snapshots under a mutex and reduces them to one average per key. Averaging leaves
 * the samples in place, while recording to disk takes the averages and empties the buffer in one
 * step. The CSV columns follow the key list given to the constructor, not the order in which
 * averages come out of the hash map.
 */
#include "gpio/sensor/SensorDataCollector.h"

#include "common/FileUtils.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "records/GuiConst.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

// The comparisons are strict, so exactly -50000 is dropped too.
constexpr double kInvalid = -50000.0;

std::string formatAverage(double value)
{
    char text[32];
    // %g keeps six significant digits: 1013.256 becomes 1013.26.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

SensorDataCollector::SensorDataCollector(
    const std::string& directory, const std::string& name, const std::vector<std::string>& keys)
    : _directory(directory)
    , _name(name)
    , _keys(keys)
{
}

void SensorDataCollector::addSample(const JsonHttpdDeviceInfo::Sensor& sample)
{
    std::lock_guard<std::mutex> guard(_mutex);
    _samples.push_back(sample);
}

void SensorDataCollector::clearSamples()
{
    std::lock_guard<std::mutex> guard(_mutex);
    _samples.clear();
}

JsonHttpdDeviceInfo::Sensor SensorDataCollector::average()
{
    std::lock_guard<std::mutex> guard(_mutex);
    return averageLocked();
}

// The caller must hold _mutex, which also guards the scratch maps _sums and _counts. Readings 20,
// -50000 and 22 average to 21, since the invalid one adds to neither sum nor count.
JsonHttpdDeviceInfo::Sensor SensorDataCollector::averageLocked()
{
    for (const JsonHttpdDeviceInfo::Sensor& sample : _samples) {
        // Tolerates a snapshot whose names and values differ in length; the surplus is ignored.
        size_t n = std::min(sample.Desc.size(), sample.Values.size());
        for (size_t i = 0; i < n; ++i) {
            if (sample.Values[i] > kInvalid) {
                _sums[sample.Desc[i]] += sample.Values[i];
                _counts[sample.Desc[i]] += 1;
            }
        }
    }
    JsonHttpdDeviceInfo::Sensor result;
    for (const auto& sum : _sums) {
        // Each key in _sums also has a count of at least 1, so this never divides by zero.
        double average = static_cast<float>(sum.second / _counts[sum.first]);
        VESK_LOG_INFO("Average %s:[%f]\n", sum.first.c_str(), average);
        result.Desc.push_back(sum.first);
        result.Values.push_back(average);
    }
    // Emptied so that the next call does not count the kept samples twice.
    _sums.clear();
    _counts.clear();
    return result;
}

int SensorDataCollector::recordToDisk(const std::string& monthKey, int64_t epoch)
{
    std::string boardPath = _directory + "/" + monthKey + "_" + _name + ".csv";
    std::string path = VeskEnvironment::path(boardPath);
    VESK_LOG_INFO("recordToDisk::Output:[%s]\n", boardPath.c_str());
    // Checked before any append, because opening the file for output creates it.
    if (!FileUtils::exists(path.c_str())) {
        std::ofstream header(path, std::ios::app);
        header << "Epoch";
        for (const std::string& key : _keys)
            header << "," << key;
        header << "\n";
    }
    JsonHttpdDeviceInfo::Sensor averages;
    {
        // Averaging and clearing share one lock; a sample added between them would otherwise be
        // dropped without being averaged. The line is built and written after the lock is
        // released.
        std::lock_guard<std::mutex> guard(_mutex);
        averages = averageLocked();
        _samples.clear();
    }
    std::string line;
    GeneralUtils::int64ToString(epoch, line);
    for (const std::string& key : _keys) {
        // The lookup by key keeps each value under its header column; a key without an average
        // gets the placeholder.
        auto it = std::find(averages.Desc.begin(), averages.Desc.end(), key);
        size_t i = static_cast<size_t>(it - averages.Desc.begin());
        if (it != averages.Desc.end() && averages.Values[i] > kInvalid)
            line += "," + formatAverage(averages.Values[i]);
        else
            line += "," + GuiConst::textNotAvailable;
    }
    std::ofstream out(path, std::ios::app);
    out << line << "\n";
    return 0;
}
