/*
 * Gives access to the device's identity, name, type, transport, status and feature flags, which
 * are held as numbered items behind a DbusManagerClient. Methods check the client for null before
 * using it and answer -1 if a needed client is absent. The factory and EEPROM entries are kept in
 * memory after a successful read, and the hardware id is cut from the factory value. Name,
 * transport type and status store a default when the read finds nothing, so those getters can also
 * write.
 */
#include "central/SystemInfoStore.h"

#include <uuid/uuid.h>

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "records/DeviceTypes.h"
#include "records/GuiConst.h"
#include "records/JsonSystemInfo.h"
#include "records/TransportType.h"

SystemInfoStore::SystemInfoStore(DbusManagerClient* client)
    : _pClient(client)
{
}

SystemInfoStore::~SystemInfoStore() = default;

// Serves the item from the two cache strings once both are filled, even without a client, so a
// later change of the stored item is not seen. An empty key or value does not count as cached and
// is fetched again on the next call.
int SystemInfoStore::getCachedItem(
    int id, std::string& cacheKey, std::string& cacheValue, std::string& key, std::string& value)
{
    if (!cacheKey.empty() && !cacheValue.empty()) {
        key = cacheKey;
        value = cacheValue;
        return 0;
    }
    if (!_pClient)
        return -1;
    // The client fills the cache strings directly. The caller's strings are set only on success
    // and keep their content after an error.
    int result = _pClient->getItem(id, cacheKey, cacheValue);
    if (result == 0) {
        key = cacheKey;
        value = cacheValue;
    }
    return result;
}

int SystemInfoStore::getFactoryInfo(std::string& key, std::string& value)
{
    return getCachedItem(1, _factoryKey, _factoryValue, key, value);
}

int SystemInfoStore::getEepromIdentity(std::string& key, std::string& value)
{
    return getCachedItem(2, _eepromKey, _eepromValue, key, value);
}

// The id is worked out once and then kept. After a failed read it stays empty, so the next call
// tries again; a call answered from the kept id returns 0.
int SystemInfoStore::getHardwareId(std::string& id)
{
    id.clear();
    int result = 0;
    if (_hardwareId.empty()) {
        std::string key;
        std::string factoryId;
        result = getFactoryInfo(key, factoryId);
        // The limit and the cut differ: a value of 48 characters is kept whole, while one of 49 or
        // more is cut to its first 42.
        if (factoryId.size() > 48) {
            VESK_LOG_INFO("getHardwareId::factoryId=[%s]\n", factoryId.c_str());
            _hardwareId = factoryId.substr(0, 42);
            VESK_LOG_INFO("getHardwareId::_hardwareId=[%s]\n", _hardwareId.c_str());
        } else {
            _hardwareId = factoryId;
        }
    }
    id = _hardwareId;
    return result;
}

int SystemInfoStore::getWarmboot(bool& out)
{
    return _pClient ? _pClient->getBool(3, "Warmboot", out, false) : -1;
}
int SystemInfoStore::setWarmboot(bool value)
{
    return _pClient ? _pClient->setBool(3, "Warmboot", value) : -1;
}

// Without a client, or when item 401 gives no text, the name is just "SmartSocket " with its
// trailing space.
std::string SystemInfoStore::defaultDeviceName()
{
    std::string base;
    if (_pClient)
        _pClient->getNetWorkInfoStore()->getItem401(base);
    return "SmartSocket " + base;
}

int SystemInfoStore::setDeviceName(const std::string& name)
{
    return _pClient ? _pClient->setItem(4, "deviceName", name) : -1;
}

int SystemInfoStore::getDeviceName(std::string& name)
{
    if (!_pClient)
        return -1;
    std::string key;
    std::string value;
    int result = _pClient->getItem(4, key, value);
    if (result != 0)
        return result;
    // The key, not the value, tells whether a name was ever stored, so an empty value under a key
    // is returned as it is. For a missing key the default is stored too, and the caller gets the
    // result of that write.
    if (key.empty()) {
        name = defaultDeviceName();
        return setDeviceName(name);
    }
    name = value;
    return result;
}

int SystemInfoStore::resetDeviceName()
{
    return setDeviceName(defaultDeviceName());
}
int SystemInfoStore::resetToDefault()
{
    return resetDeviceName();
}

// Stores the name from gDeviceList rather than the number, and getDeviceType turns it back. A type
// that is not in the list leaves the name empty and is refused without a write.
int SystemInfoStore::setDeviceType(int type)
{
    if (!_pClient)
        return -1;
    // Only a listed type is cast to the enumeration.
    std::string name;
    for (const auto& entry : gDeviceList)
        if (static_cast<int>(entry.first) == type)
            name = entry.second;
    if (name.empty())
        return -1;
    return _pClient->setItem(5, "DeviceType", name);
}

int SystemInfoStore::getDeviceType(int& out)
{
    if (!_pClient)
        return -1;
    std::string key;
    std::string value;
    int result = _pClient->getItem(5, key, value);
    // Nothing is defaulted here, unlike for the transport type: an error, an empty value or
    // another key all answer -1 and leave out untouched.
    if (result != 0 || value.empty() || key != "DeviceType")
        return -1;
    out = deviceTypeFromName(value);
    return 0;
}

// The name is filled in either case, so it can be shown without looking at the result.
int SystemInfoStore::getDeviceTypeName(std::string& name)
{
    int type = 0;
    int result = getDeviceType(type);
    if (result != 0) {
        name = GuiConst::textNotAvailable;
        return result;
    }
    name = deviceTypeName(static_cast<DEVICE_TYPES>(type));
    return result;
}

int SystemInfoStore::setTransportType(int type)
{
    if (!_pClient)
        return -1;
    const char* name = transportTypeName(static_cast<unsigned>(type));
    // A negative type turns into a large unsigned number in the lookup above, so it is refused
    // here by its sign as well as by a missing name.
    if (type < 0 || !name)
        return -1;
    return _pClient->setItem(6, "TransportType", name);
}

int SystemInfoStore::getTransportType(int& out)
{
    if (!_pClient)
        return -1;
    std::string key;
    std::string value;
    int result = _pClient->getItem(6, key, value);
    if (result != 0)
        return result;
    // Nothing stored yet: type 1 becomes the answer and is written back, and the returned code is
    // that of the write.
    if (value.empty()) {
        out = 1;
        return setTransportType(1);
    }
    out = static_cast<int>(transportTypeFromName(value));
    return result;
}

int SystemInfoStore::getTransportTypeName(std::string& name)
{
    int type = 0;
    int result = getTransportType(type);
    // The result is not checked first: after an error that leaves type at 0, this looks up the
    // name of type 0. The null test is needed because a std::string must not be built from a null
    // pointer.
    const char* text = transportTypeName(static_cast<unsigned>(type));
    name = text ? text : "";
    return result;
}

int SystemInfoStore::getSerialNumber(std::string& serial)
{
    if (!_pClient)
        return -1;
    std::string key;
    return _pClient->getItem(8, key, serial);
}

int SystemInfoStore::setDeviceStatus(int status)
{
    return _pClient ? _pClient->setItem(10, "deviceStatus", std::to_string(status)) : -1;
}

// With a client present, out is 0 unless a stored number replaces it, also after a failed read. An
// empty item is filled with 0 on the way.
int SystemInfoStore::getDeviceStatus(int& out)
{
    if (!_pClient)
        return -1;
    out = 0;
    std::string key;
    std::string value;
    int result = _pClient->getItem(10, key, value);
    if (result != 0)
        return result;
    if (value.empty())
        return setDeviceStatus(0);
    GeneralUtils::stringToInt(value, out);
    return result;
}

// The last argument of getBool is the answer until the flag is set. In this group, sensor and
// local central support start as true, the others as false.
int SystemInfoStore::getOledSupported(bool& out)
{
    return _pClient ? _pClient->getBool(25, "OledSupported", out, false) : -1;
}
int SystemInfoStore::setOledSupported(bool value)
{
    return _pClient ? _pClient->setBool(25, "OledSupported", value) : -1;
}
int SystemInfoStore::getSensorSupported(bool& out)
{
    return _pClient ? _pClient->getBool(26, "SensorSupported", out, true) : -1;
}
int SystemInfoStore::setSensorSupported(bool value)
{
    return _pClient ? _pClient->setBool(26, "SensorSupported", value) : -1;
}
int SystemInfoStore::getSwitchBtnSupported(bool& out)
{
    return _pClient ? _pClient->getBool(27, "SwitchBtnSupported", out, false) : -1;
}
int SystemInfoStore::setSwitchBtnSupported(bool value)
{
    return _pClient ? _pClient->setBool(27, "SwitchBtnSupported", value) : -1;
}
int SystemInfoStore::getWebsocketSupported(bool& out)
{
    return _pClient ? _pClient->getBool(28, "WebsocketSupported", out, false) : -1;
}
int SystemInfoStore::setWebsocketSupported(bool value)
{
    return _pClient ? _pClient->setBool(28, "WebsocketSupported", value) : -1;
}
int SystemInfoStore::getRestfulSupported(bool& out)
{
    return _pClient ? _pClient->getBool(29, "RestfulSupported", out, false) : -1;
}
int SystemInfoStore::setRestfulSupported(bool value)
{
    return _pClient ? _pClient->setBool(29, "RestfulSupported", value) : -1;
}
int SystemInfoStore::getLocalCentralSupported(bool& out)
{
    return _pClient ? _pClient->getBool(30, "LocalCentralSupported", out, true) : -1;
}
int SystemInfoStore::setLocalCentralSupported(bool value)
{
    return _pClient ? _pClient->setBool(30, "LocalCentralSupported", value) : -1;
}
int SystemInfoStore::isOnlySensor(bool& out)
{
    return _pClient ? _pClient->getBool(32, "onlySensor", out, false) : -1;
}
int SystemInfoStore::setOnlySensor(bool value)
{
    return _pClient ? _pClient->setBool(32, "onlySensor", value) : -1;
}

int SystemInfoStore::getFee(std::string& fee)
{
    if (!_pClient)
        return -1;
    std::string key;
    int result = _pClient->getItem(31, key, fee);
    if (fee.empty())
        fee = "fee";
    return result;
}

int SystemInfoStore::isDeviceRegistered(bool& out)
{
    return _pClient ? _pClient->getBool(211, "register", out, false) : -1;
}

// Registration carries other settings with it: e-mail is switched on or off to match, and
// unregistering also sets the user's sub type to 1, while registering leaves the sub type alone.
// The flag itself is written last, and only its result is returned.
int SystemInfoStore::setDeviceRegister(bool status)
{
    if (!_pClient)
        return -1;
    _pClient->getHttpdInfoStore()->setEMailEnabled(status);
    if (!status)
        _pClient->getUserInfoStore()->setSubType(1);
    VESK_LOG_INFO("setDeviceRegister::status=[%d]\n", status ? 1 : 0);
    return _pClient->setBool(211, "register", status);
}

int SystemInfoStore::getDeviceInfoText(JsonSystemInfo& record)
{
    if (!_pClient)
        return -1;
    std::string text;
    int length = 0;
    int result = _pClient->getText(5, text, length);
    if (result != 0)
        return result;
    // -2 sets a successful read without text apart from a missing client (-1) and from the
    // client's own error codes passed on above. The record is not touched in any of these cases.
    if (text.empty())
        return -2;
    record.parse(text);
    return result;
}

// Text 5 is not item 5: the device type uses the same number through the item calls.
int SystemInfoStore::setDeviceInfoText(JsonSystemInfo& record)
{
    if (!_pClient)
        return -1;
    std::string text;
    record.toJson(text);
    return _pClient->setText(5, text, static_cast<int>(text.size()));
}

int SystemInfoStore::setText9(const std::string& text)
{
    if (!_pClient)
        return -1;
    _pClient->setText(9, text, static_cast<int>(text.size()));
    return 0;
}

void getDefaultVersion(std::string& text)
{
    text = "1.0.0";
}

// The text form has 36 characters, so the buffer of 37 leaves room for the closing zero. The
// return copies it into a string before the buffer goes away.
std::string generateUuid()
{
    uuid_t id;
    char text[37];
    uuid_generate(id);
    uuid_unparse_lower(id, text);
    return text;
}
