#ifndef VESK_CENTRAL_GPIOINFOSTORE_H
#define VESK_CENTRAL_GPIOINFOSTORE_H

#include <string>
#include <vector>

#include "central/SensorThresholds.h"
#include "records/JsonHttpd.h"
#include "records/JsonHttpdDeviceInfo.h"

class DbusManagerClient;
class JsonStringArray;

// Items and texts of the hardware side: sensor, display and touch-button
// switches, physical buttons, display and threshold configurations, device
// information, fan and buzzer requests, LAN-discovery texts, remote sensor
// lists, agriculture season, script interval, firmware version and the
// transport's parameter items.
class GpioInfoStore {
public:
    explicit GpioInfoStore(DbusManagerClient* client);
    virtual ~GpioInfoStore();

    int getSensorEnabled(bool& out);
    int setSensorEnabled(bool enabled);
    int getOledEnabled(bool& out);
    int setOledEnabled(bool enabled);
    int getTouchButtonEnabled(bool& out);
    int setTouchButtonEnabled(bool enabled);
    int getRemoteM2m(bool& out);
    int setRemoteM2m(bool enabled);

    int requestSensorEnabled(bool enabled);
    int requestOledEnabled(bool enabled);
    int getRequestedSensorEnabled(bool& out);
    int getRequestedOledEnabled(bool& out);
    int getFanEnabled(bool& out);
    int setFanEnabled(bool enabled);
    int getBuzzerEnabled(bool& out);
    int setBuzzerEnabled(bool enabled);
    bool isOnlySensorDevice();

    int setPhysButtons(const std::vector<JsonHttpd::JsonHttpdButton>& buttons);
    int getPhysButtons(std::vector<JsonHttpd::JsonHttpdButton>& buttons);
    int setDisplayOled(const std::string& json);
    int getDisplayOled(std::string& out);
    // Copies the page switches into flags 1 to 11; flag 0 is left alone.
    int parseOledConfigs(const std::string& json, bool (&flags)[12]);
    int setSensorThresholds(const std::string& json);
    int getSensorThresholds(std::string& out);
    int parseSensorConfigs(const std::string& json, SensorThresholds& thresholds);

    void fillDeviceInfo(JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& info);
    int publishDeviceInfo(JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& info);
    int getSensorData(JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& out);
    // A value of this or another device, asked for by a base64 sensor query;
    // -1 when there is none.
    double getM2MSensor(const std::string& request);

    int clearM2MSensors();
    int getM2MSensorsText(std::string& out);
    int addM2MSensor(const std::string& deviceId);
    int removeM2MSensors(const std::string& deviceId);
    int getM2MSensors(std::vector<std::string>& out);
    int setText301(const std::string& text);
    int getText301(std::string& out);
    int setText302(const std::string& text);
    int getText302(std::string& out);

    int setMulticastSwitchState(const std::string& text);
    int getMulticastSwitchState(std::string& out);
    int setMulticastPeerText(const std::string& text);
    int getMulticastPeerText(std::string& out);

    int setLastGpioUpdateTimestamp(long seconds);
    int touchLastGpioUpdateTimestamp();
    int getLastGpioUpdateTimestamp(long& out);
    int setAgrStarting(long seconds);
    int getAgrStarting(long& out);
    int setAgrEnding(long seconds);
    int getAgrEnding(long& out);
    int getAgrDay();
    int setAgrName(const std::string& name);
    int getAgrName(std::string& out);

    int setInterpreterInterval(int seconds);
    int getInterpreterInterval(int& out);
    int setVersion(const std::string& version);
    int getVersion(std::string& out);
    int setParamItem(int n, const std::string& key, const std::string& value);
    int getParamItem(int n, std::string& key, std::string& value);

    void resetToDefault() { }

private:
    int getValue(int id, std::string& out);
    int getText(int id, std::string& out);
    int setText(int id, const std::string& text);
    int setChangedFlag(int id, const char* key, bool enabled, bool def, bool& written);
    int getSeconds(int id, long& out, long whenEmpty);
    int readM2MSensors(JsonStringArray& list);
    int writeM2MSensors(const JsonStringArray& list);
    bool multicastEnabled();

    DbusManagerClient* _client;
    bool _onlySensor = false;
    bool _onlySensorRead = false;
};

// Board folders of the monthly CSV files; map with VeskEnvironment::path
// before opening.
std::string getCollectDirectory();
std::string getEnergyDirectory();

#endif
