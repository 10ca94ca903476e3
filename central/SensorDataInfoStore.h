#ifndef VESK_CENTRAL_SENSORDATAINFOSTORE_H
#define VESK_CENTRAL_SENSORDATAINFOSTORE_H

#include <cstdint>
#include <string>
#include <vector>

#include "records/JsonHttpdDataCollectSensors.h"

class DbusManagerClient;

// Settings of the add-on converter and expander chips, and the readers of the
// monthly CSV files under the collect and energy folders. Month keys are
// "yyyy_mm".
class SensorDataInfoStore {
public:
    using Element = JsonHttpdDataCollectSensors::JsonHttpdDataCollectSensorElement;

    explicit SensorDataInfoStore(DbusManagerClient* client);
    virtual ~SensorDataInfoStore();

    // The device's local time of day in seconds.
    int getUtcOffsetOfDevice();

    int setPcf8591Direction(bool flag);
    int getPcf8591Direction(bool& out);
    int setPcf8591Volt(double volts);
    int getPcf8591Volt(double& out);
    int setMcp4725Volt(double volts);
    int getMcp4725Volt(double& out);
    int setMcp23017PortA(const std::string& text);
    int getMcp23017PortA(std::string& text);
    int setMcp23017PortB(const std::string& text);
    int getMcp23017PortB(std::string& text);

    static bool isMonthKey(const std::string& key);
    static std::string currentMonthKey();
    // Empty for a malformed key.
    static std::string nextMonthKey(const std::string& key);
    // From "from" up to "to", at most 36 keys; -1 (keys empty) for a malformed key.
    static int listMonthFiles(const std::string& from, const std::string& to, std::vector<std::string>& keys);
    static bool parseCsvLine(const std::string& header, const std::string& line, std::string& firstCell,
        std::vector<std::string>& names, std::vector<std::string>& values);
    static bool sameCsvHeader(const std::vector<std::string>& a, const std::vector<std::string>& b);

    // The readers append to elements; -1 for a malformed month key.
    int readEnergyCsv(const std::string& from, const std::string& to, std::vector<Element>& elements);
    // Modes: 0 today's day of month, 1 the day before, 2 the last 24 hours,
    // 3 today's weekday, 4 the last seven days, others every line.
    int readSensorCsv(
        const std::string& from, const std::string& to, std::vector<Element>& elements, int mode);
    int getCollectedSensorData(int mode, std::vector<Element>& elements);

private:
    DbusManagerClient* _pClient;
    bool _pcf8591Direction = true;
    double _mcp4725Volt = -1.0;
};

int64_t nowEpochSeconds();
int64_t nowLocalEpochSeconds();

#endif
