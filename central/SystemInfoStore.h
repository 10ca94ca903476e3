#ifndef VESK_CENTRAL_SYSTEMINFOSTORE_H
#define VESK_CENTRAL_SYSTEMINFOSTORE_H

#include <string>

class DbusManagerClient;
class JsonSystemInfo;

// The hub's identity and system items: factory identity, hardware id, name,
// type, transport type, status, warm-boot flag, capabilities, registration
// and the system-information text.
class SystemInfoStore {
public:
    explicit SystemInfoStore(DbusManagerClient* client);
    virtual ~SystemInfoStore();

    // Item 1 (and 2): served from a cache once both texts were read non-empty.
    int getFactoryInfo(std::string& key, std::string& value);
    int getEepromIdentity(std::string& key, std::string& value);
    // The factory device id, cut to 42 characters when longer than 48.
    int getHardwareId(std::string& id);

    int getWarmboot(bool& out);
    int setWarmboot(bool value);

    std::string defaultDeviceName();
    int setDeviceName(const std::string& name);
    int getDeviceName(std::string& name);
    int resetDeviceName();
    int resetToDefault();

    int setDeviceType(int type);
    int getDeviceType(int& out);
    int getDeviceTypeName(std::string& name);

    int setTransportType(int type);
    int getTransportType(int& out);
    int getTransportTypeName(std::string& name);

    int getSerialNumber(std::string& serial);

    int setDeviceStatus(int status);
    int getDeviceStatus(int& out);

    int getOledSupported(bool& out);
    int setOledSupported(bool value);
    int getSensorSupported(bool& out);
    int setSensorSupported(bool value);
    int getSwitchBtnSupported(bool& out);
    int setSwitchBtnSupported(bool value);
    int getWebsocketSupported(bool& out);
    int setWebsocketSupported(bool value);
    int getRestfulSupported(bool& out);
    int setRestfulSupported(bool value);
    int getLocalCentralSupported(bool& out);
    int setLocalCentralSupported(bool value);

    int getFee(std::string& fee);

    int isOnlySensor(bool& out);
    int setOnlySensor(bool value);

    int isDeviceRegistered(bool& out);
    // Writes item 211 and brings the e-mail and SMS switches in line.
    int setDeviceRegister(bool status);

    // -2 when text 5 is empty.
    int getDeviceInfoText(JsonSystemInfo& record);
    int setDeviceInfoText(JsonSystemInfo& record);

    int setText9(const std::string& text);

private:
    int getCachedItem(
        int id, std::string& cacheKey, std::string& cacheValue, std::string& key, std::string& value);

    DbusManagerClient* _pClient;
    std::string _factoryKey;
    std::string _factoryValue;
    std::string _eepromKey;
    std::string _eepromValue;
    std::string _hardwareId;
};

void getDefaultVersion(std::string& text);
// A new random UUID, 36 lower-case characters.
std::string generateUuid();

#endif
