/*
 * Keeps the device's sensor, display, button, fan and buzzer settings, its sensor snapshot and its
 * list of remote devices, holding them through the D-Bus client rather than in the object.
 * Settings go through the client's item calls and live state through its text calls, each under a
 * numeric id, and setters that others must react to store the value first and raise a signal
 * after. Sensor snapshots are JSON: publishDeviceInfo writes this device's own, getSensorData
 * reads it back, and getM2MSensor answers a query from it or from the remote snapshots in text
 * 301. Besides the client pointer, the state used between calls is the cached sensor-only answer
 * and a process-wide time stamp.
 */
#include "central/GpioInfoStore.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "central/DbusManagerClient.h"
#include "central/NetWorkInfoStore.h"
#include "central/StoreJson.h"
#include "central/SystemInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/veskEncry.h"
#include "records/JsonOledConfig.h"
#include "records/JsonSensorQuery.h"
#include "records/JsonStringArray.h"

namespace {
// Ids for the client's item calls. They are a separate set from the text ids further down, so an
// id from one group must not be passed to the calls of the other.
const int kItemSensorEnabled = 600;
const int kItemOledEnabled = 601;
const int kItemTouchButton = 602;
const int kItemLastUpdate = 603;
const int kItemButtons = 604;
const int kItemDisplayOled = 605;
const int kItemThresholds = 606;
const int kItemVersion = 607;
const int kItemAgrStarting = 650;
const int kItemAgrEnding = 651;
const int kItemAgrName = 652;
const int kItemRemoteM2m = 682;
const int kItemInterpreterInterval = 802;
// Parameter n is stored under 900 + n, so parameter 5 is item 905.
const int kItemParamBase = 900;

// Ids for the client's text calls, used here for snapshots, requested states and lists.
const int kTextDeviceInfo = 3;
const int kTextSwitchState = 6;
const int kTextPeer = 7;
const int kTextRequestedSensor = 12;
const int kTextRequestedOled = 13;
const int kTextFan = 200;
const int kTextBuzzer = 201;
const int kTextM2MSensors = 300;
const int kText301 = 301;
const int kText302 = 302;

// Reported by getLastGpioUpdateTimestamp while item 603 is empty; it is not written back.
const long kDefaultLastUpdate = 1609462861;
const char* const kDefaultVersion = "1.00";
// A sensor type with this text asks getM2MSensor for the age of the snapshot in minutes instead of
// a measured value.
const char* const kAgeTextId = "Text_id_setup_0530";
// Both limits are in seconds: the first spaces out the time stamp refreshes in getSensorData, the
// second is the age at which a remote snapshot no longer supplies values.
const long kSnapshotRefresh = 15;
const long kRemoteMaxAge = 300;

// Time stamp of the last snapshot refresh, shared by the process.
std::atomic<long> gSensorDataStamp { 0 };

long now()
{
    return static_cast<long>(time(nullptr));
}

// Seconds since a snapshot's time stamp; a stamp too far back to subtract
// counts as the oldest possible.
long ageOf(int64_t epochTime)
{
    // With the clock at 1000, a stamp of 940 gives 60; a stamp ahead of the clock gives a negative
    // age. The checked subtraction is needed because stamps come from parsed JSON and can hold any
    // 64-bit value, and signed overflow is undefined.
    long age = 0;
    if (__builtin_sub_overflow(now(), epochTime, &age))
        return epochTime < 0 ? std::numeric_limits<long>::max() : std::numeric_limits<long>::min();
    return age;
}

// A parameter index whose item id 900 + n exists: not negative, no overflow.
bool validParamIndex(int n)
{
    return n >= 0 && n <= std::numeric_limits<int>::max() - kItemParamBase;
}

// Index of text in list, or -1.
int indexOf(const std::vector<std::string>& list, const std::string& text)
{
    // The first match wins when a text occurs twice.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text)
            return static_cast<int>(i);
    }
    return -1;
}

// The JSON text used until thresholds are stored. It must carry all eight keys that
// parseSensorConfigs looks up, because that parser rejects the whole text if one is absent.
std::string defaultThresholds()
{
    nlohmann::json thresholds;
    // Widening from float puts the float's exact value in the text: 0.2f is not quite 0.2 as a
    // double. parseSensorConfigs also goes through float, so defaults and parsed values compare
    // equal.
    thresholds["TemperatureThes"] = static_cast<double>(0.2f);
    thresholds["HumidityThres"] = static_cast<double>(2.0f);
    thresholds["PressureThres"] = static_cast<double>(10.0f);
    thresholds["IaqThres"] = static_cast<double>(5.0f);
    thresholds["BrightnessThres"] = static_cast<double>(10.0f);
    thresholds["pHThres"] = static_cast<double>(0.05f);
    thresholds["SalinityThres"] = static_cast<double>(0.01f);
    thresholds["WindspeedThres"] = static_cast<double>(0.01f);
    return thresholds.dump();
}
}

// A null client is accepted. The methods test for it, and most then return -1 without touching
// their output.
GpioInfoStore::GpioInfoStore(DbusManagerClient* client)
    : _client(client)
{
}

GpioInfoStore::~GpioInfoStore() = default;

// Drops the item's key and hands back only the value. Callers pass an empty string and test it
// afterwards, since an empty value means nothing was stored or nothing could be read.
int GpioInfoStore::getValue(int id, std::string& out)
{
    std::string key;
    return _client ? _client->getItem(id, key, out) : -1;
}

int GpioInfoStore::getText(int id, std::string& out)
{
    int length = 0;
    return _client ? _client->getText(id, out, length) : -1;
}

int GpioInfoStore::setText(int id, const std::string& text)
{
    return _client ? _client->setText(id, text, static_cast<int>(text.size())) : -1;
}

// True only if the client and network store exist, the read succeeds and the flag is on. Callers
// rely on this: after a true result they use _client without testing it again.
bool GpioInfoStore::multicastEnabled()
{
    bool enabled = false;
    NetWorkInfoStore* network = _client ? _client->getNetWorkInfoStore() : nullptr;
    return network && network->getMulticastEnabled(enabled) == 0 && enabled;
}

// Writes the flag only when it differs from the stored one.
int GpioInfoStore::setChangedFlag(int id, const char* key, bool enabled, bool def, bool& written)
{
    // Cleared before the early returns, so a caller that signals on change stays silent when
    // nothing was written.
    written = false;
    if (!_client)
        return -1;
    // Starts at the default, which is also what getBool is given for an unset item. Setting the
    // touch button to true while it is unset therefore compares true with true, and neither a
    // write nor a signal follows.
    bool current = def;
    _client->getBool(id, key, current, def);
    if (current == enabled)
        return 0;
    // Set before the write and whatever its result, so it reports an attempted change, not a
    // successful one.
    written = true;
    return _client->setBool(id, key, enabled);
}

int GpioInfoStore::getSensorEnabled(bool& out)
{
    return _client ? _client->getBool(kItemSensorEnabled, "SensorEnabled", out, false) : -1;
}

int GpioInfoStore::setSensorEnabled(bool enabled)
{
    bool written = false;
    return setChangedFlag(kItemSensorEnabled, "SensorEnabled", enabled, false, written);
}

int GpioInfoStore::getOledEnabled(bool& out)
{
    return _client ? _client->getBool(kItemOledEnabled, "OledEnabled", out, false) : -1;
}

int GpioInfoStore::setOledEnabled(bool enabled)
{
    bool written = false;
    return setChangedFlag(kItemOledEnabled, "OledEnabled", enabled, false, written);
}

int GpioInfoStore::getTouchButtonEnabled(bool& out)
{
    return _client ? _client->getBool(kItemTouchButton, "TouchButtonEnabled", out, true) : -1;
}

int GpioInfoStore::setTouchButtonEnabled(bool enabled)
{
    bool written = false;
    int rc = setChangedFlag(kItemTouchButton, "TouchButtonEnabled", enabled, true, written);
    // A true value also proves that _client is not null, because setChangedFlag returns before
    // setting it otherwise.
    if (written) {
        if (enabled)
            _client->signalTouchButtonEnabled();
        else
            _client->signalTouchButtonDisabled();
    }
    return rc;
}

int GpioInfoStore::getRemoteM2m(bool& out)
{
    return _client ? _client->getBool(kItemRemoteM2m, "remoteM2m", out, false) : -1;
}

int GpioInfoStore::setRemoteM2m(bool enabled)
{
    return _client ? _client->setBool(kItemRemoteM2m, "remoteM2m", enabled) : -1;
}

// Records a wish only: item 600 keeps its value until setSensorEnabled is called. A request equal
// to the current state, or a failed read, returns 0 with no text written and no signal.
int GpioInfoStore::requestSensorEnabled(bool enabled)
{
    bool current = false;
    // Also the null check for the lines below: without a client getSensorEnabled returns -1 and
    // the method ends here.
    if (getSensorEnabled(current) != 0 || current == enabled)
        return 0;
    // The text goes first, so whoever handles the signal finds the new request through
    // getRequestedSensorEnabled.
    int rc = _client->setTextBool(kTextRequestedSensor, enabled);
    _client->signalEnabledSensorChanged();
    return rc;
}

// Works like requestSensorEnabled, with item 601 as the current state and text 13 as the request.
int GpioInfoStore::requestOledEnabled(bool enabled)
{
    bool current = false;
    if (getOledEnabled(current) != 0 || current == enabled)
        return 0;
    int rc = _client->setTextBool(kTextRequestedOled, enabled);
    _client->signalEnabledOledChanged();
    return rc;
}

int GpioInfoStore::getRequestedSensorEnabled(bool& out)
{
    return _client ? _client->getTextBool(kTextRequestedSensor, out, false) : -1;
}

int GpioInfoStore::getRequestedOledEnabled(bool& out)
{
    return _client ? _client->getTextBool(kTextRequestedOled, out, false) : -1;
}

int GpioInfoStore::getFanEnabled(bool& out)
{
    return _client ? _client->getTextBool(kTextFan, out, false) : -1;
}

// The text is written only on a change, but the signal is raised on every call, so repeating the
// same state still notifies listeners.
int GpioInfoStore::setFanEnabled(bool enabled)
{
    if (!_client)
        return -1;
    bool current = false;
    int rc = _client->getTextBool(kTextFan, current, false);
    // Combining the codes with OR keeps a failure of either the read or the write: 0 | -1 is -1.
    if (current != enabled)
        rc |= _client->setTextBool(kTextFan, enabled);
    _client->signalFanEnabled();
    return rc;
}

int GpioInfoStore::getBuzzerEnabled(bool& out)
{
    return _client ? _client->getTextBool(kTextBuzzer, out, false) : -1;
}

// Follows setFanEnabled: an unchanged state skips the write but still raises the signal.
int GpioInfoStore::setBuzzerEnabled(bool enabled)
{
    if (!_client)
        return -1;
    bool current = false;
    int rc = _client->getTextBool(kTextBuzzer, current, false);
    if (current != enabled)
        rc |= _client->setTextBool(kTextBuzzer, enabled);
    _client->signalBuzzerEnabled();
    return rc;
}

// Asks the system store once and caches the answer for the life of the object. While the client or
// the system store is unavailable nothing is marked as read, so a later call tries again.
bool GpioInfoStore::isOnlySensorDevice()
{
    if (!_onlySensorRead && _client && _client->getSystemInfoStore()) {
        bool onlySensor = false;
        _client->getSystemInfoStore()->isOnlySensor(onlySensor);
        _onlySensor = onlySensor;
        _onlySensorRead = true;
    }
    return _onlySensor;
}

// A sensor-only device has no button list: the call returns 1 and stores nothing. That code is
// distinct from 0 for success and -1 for no client.
int GpioInfoStore::setPhysButtons(const std::vector<JsonHttpd::JsonHttpdButton>& buttons)
{
    if (isOnlySensorDevice())
        return 1;
    if (!_client)
        return -1;
    std::string text;
    if (!StoreJson::dump(buttons, text)) {
        VESK_LOG_ERROR("setPhysButtons: try catch\n");
        return 0;
    }
    return _client->setItem(kItemButtons, "buttons", text);
}

int GpioInfoStore::getPhysButtons(std::vector<JsonHttpd::JsonHttpdButton>& buttons)
{
    if (isOnlySensorDevice())
        return 1;
    std::string value;
    int rc = getValue(kItemButtons, value);
    // An empty value counts as a failure even when the read itself returned 0, and buttons is left
    // as the caller passed it.
    if (value.empty())
        return -1;
    if (!StoreJson::parse(value, buttons)) {
        VESK_LOG_ERROR("getPhysButtons: try catch\n");
        return -1;
    }
    return rc;
}

// Stores the JSON as base64. Empty text is ignored and returns 0, so this call cannot clear the
// configuration.
int GpioInfoStore::setDisplayOled(const std::string& json)
{
    if (json.empty())
        return 0;
    if (!_client)
        return -1;
    int rc = _client->setBase64(kItemDisplayOled, "DisplayOled", json);
    // Signalled only after a successful store, so listeners do not reload a configuration that was
    // never saved.
    if (rc == 0)
        _client->signalConfigOLEDChanged();
    return rc;
}

// Returns the stored JSON decoded, or a default with all eleven display fields switched on.
int GpioInfoStore::getDisplayOled(std::string& out)
{
    std::string value;
    int rc = getValue(kItemDisplayOled, value);
    if (!value.empty()) {
        out = veskEncry::base64Decode(value);
        return rc;
    }
    JsonOledConfig config;
    config.setTemperature(true);
    config.setBrightness(true);
    config.setHotspotName(true);
    config.setHumidity(true);
    config.setLocalIP(true);
    config.setPressure(true);
    config.setWifiName(true);
    config.setPH(true);
    config.setTimeDate(true);
    config.setIAQ(true);
    config.setNetworkStatus(true);
    config.toJson(out);
    // The default is saved only when the read succeeded and found nothing; after a failed read it
    // could overwrite a stored configuration. Saving goes through setDisplayOled, so this getter
    // can raise the OLED change signal.
    if (rc == 0)
        setDisplayOled(out);
    return rc;
}

// Fills flags 1 to 11 and leaves flags[0] untouched. The flags are assigned even when the parse
// fails, so callers must check the result before using them; with empty text none is written.
int GpioInfoStore::parseOledConfigs(const std::string& json, bool (&flags)[12])
{
    VESK_LOG_INFO("Parse Oled configs\n");
    if (json.empty())
        return -1;
    JsonOledConfig config;
    int rc = config.parse(json);
    flags[1] = config.getLocalIP();
    flags[2] = config.getHotspotName();
    flags[3] = config.getWifiName();
    flags[4] = config.getTimeDate();
    flags[5] = config.getNetworkStatus();
    flags[6] = config.getTemperature();
    flags[7] = config.getHumidity();
    flags[8] = config.getPressure();
    flags[9] = config.getIAQ();
    flags[10] = config.getPH();
    flags[11] = config.getBrightness();
    VESK_LOG_INFO("Parse Oled configs: END\n");
    return rc;
}

int GpioInfoStore::setSensorThresholds(const std::string& json)
{
    if (json.empty())
        return 0;
    return _client ? _client->setBase64(kItemThresholds, "DisplayOled", json) : -1;
}

int GpioInfoStore::getSensorThresholds(std::string& out)
{
    std::string value;
    int rc = getValue(kItemThresholds, value);
    if (!value.empty()) {
        out = veskEncry::base64Decode(value);
        return rc;
    }
    out = defaultThresholds();
    // As in getDisplayOled, the default is saved only after a successful read, but here no signal
    // follows.
    if (rc == 0)
        setSensorThresholds(out);
    return rc;
}

// All or nothing: each of the eight keys must be present and numeric, otherwise the result is -1
// and thresholds keeps its previous values.
int GpioInfoStore::parseSensorConfigs(const std::string& json, SensorThresholds& thresholds)
{
    if (json.empty())
        return -1;
    static const char* const keys[8] = { "TemperatureThes", "HumidityThres", "PressureThres", "IaqThres",
        "BrightnessThres", "pHThres", "SalinityThres", "WindspeedThres" };
    // Left uninitialised on purpose of speed is not assumed here: entries are read only after the
    // loop has filled all eight.
    double values[8];
    nlohmann::json parsed;
    bool valid = StoreJson::parse(json, parsed);
    for (int i = 0; valid && i < 8; ++i) {
        // On JSON that is not an object, such as an array, find returns end(), so that input fails
        // as a missing key does.
        const auto value = parsed.find(keys[i]);
        valid = value != parsed.end() && value->is_number();
        if (valid)
            values[i] = static_cast<double>(value->get<float>());
    }
    if (!valid) {
        VESK_LOG_ERROR("parseSensorConfigs: try catch\n");
        return -1;
    }
    thresholds.temperature = values[0];
    thresholds.humidity = values[1];
    thresholds.pressure = values[2];
    thresholds.iaq = values[3];
    thresholds.brightness = values[4];
    thresholds.pH = values[5];
    thresholds.salinity = values[6];
    thresholds.windspeed = values[7];
    return 0;
}

// Device name and access point are refreshed on every call, so a snapshot shows the current ones.
// The identity fields are filled only while deviceID is empty. If either store is unavailable,
// info stays unchanged.
void GpioInfoStore::fillDeviceInfo(JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& info)
{
    SystemInfoStore* system = _client ? _client->getSystemInfoStore() : nullptr;
    NetWorkInfoStore* network = _client ? _client->getNetWorkInfoStore() : nullptr;
    if (!system || !network)
        return;
    system->getDeviceName(info.deviceName);
    network->getTetherSsid(info.accessPoint);
    // A snapshot read back from text 3 normally has its id already, which saves the lookups below
    // and keeps its stored type and transport.
    if (!info.deviceID.empty())
        return;
    std::string key;
    system->getFactoryInfo(key, info.deviceID);
    std::string typeName;
    system->getDeviceTypeName(typeName);
    std::string version;
    getDefaultVersion(version);
    // Joined without a separator: a type name "X" and version "1.00" give "X1.00".
    info.deviceType = typeName + version;
    system->getTransportTypeName(info.transportType);
}

// Also completes the caller's own info before writing it as JSON to text 3, where getSensorData
// finds it.
int GpioInfoStore::publishDeviceInfo(JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& info)
{
    fillDeviceInfo(info);
    std::string text;
    if (!StoreJson::dump(info, text)) {
        VESK_LOG_ERROR("publishDeviceInfo: try catch\n");
        return -1;
    }
    return setText(kTextDeviceInfo, text);
}

// With no snapshot stored the result is -1, yet out still gets its time stamp and device fields
// below. A snapshot that does not parse returns at once, without them.
int GpioInfoStore::getSensorData(JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& out)
{
    std::string text;
    int rc = getText(kTextDeviceInfo, text);
    if (text.empty()) {
        rc = -1;
    } else if (!StoreJson::parse(text, out)) {
        VESK_LOG_ERROR("getSensorData: try catch\n");
        return -1;
    }
    const long current = now();
    // The shared stamp starts at 0, so the first call in the process sets epochTime to now; later
    // calls do so only when more than 15 seconds have passed. Only the caller's copy changes, not
    // the stored text.
    if (current - gSensorDataStamp > kSnapshotRefresh) {
        out.epochTime = current;
        gSensorDataStamp = current;
    }
    fillDeviceInfo(out);
    return rc;
}

// The request is base64 of a JSON query naming a device and a sensor type. A query for this device
// uses its own snapshot, any other the remote ones. The result is -1 when no value is found.
double GpioInfoStore::getM2MSensor(const std::string& request)
{
    JsonSensorQuery query;
    query.parse(veskEncry::base64Decode(request));
    const std::string deviceId = query.getDeviceId();
    const std::string sensorType = query.getSensorType();
    if (deviceId.empty() || !_client)
        return -1;

    std::string hardwareId;
    if (_client->getSystemInfoStore())
        _client->getSystemInfoStore()->getHardwareId(hardwareId);
    if (deviceId == hardwareId) {
        JsonHttpdDeviceInfo::JsonHttpdDeviceInfo own;
        getSensorData(own);
        // Whole minutes, because the division is on integers: 119 seconds gives 1.
        if (sensorType == kAgeTextId)
            return static_cast<double>(ageOf(own.epochTime) / 60);
        for (const auto& sensor : own.sensors) {
            int index = indexOf(sensor.Desc, sensorType);
            // Desc and Values run in parallel, so a description's index selects its value. The
            // first sensor listing the description decides, and a Values list too short for that
            // index gives -1.
            if (index >= 0)
                return index < static_cast<int>(sensor.Values.size()) ? sensor.Values[index] : -1;
        }
        return -1;
    }

    // Done before the lookup, so a query that finds no data still leaves the device on the list in
    // text 300.
    addM2MSensor(deviceId);
    std::string text;
    getText301(text);
    // Text 301 is encoded twice: base64 around a JSON string array, whose entries are each base64
    // of one device's snapshot.
    const std::string decoded = text.empty() ? std::string() : veskEncry::base64Decode(text);
    if (decoded.empty())
        return -1;
    JsonStringArray entries;
    entries.parse(decoded);
    for (const std::string& entry : entries.strings) {
        const std::string entryText = veskEncry::base64Decode(entry);
        JsonHttpdDeviceInfo::JsonHttpdDeviceInfo remote;
        if (!StoreJson::parse(entryText, remote)) {
            VESK_LOG_ERROR(
                "getM2MSensor Invalid json from server resp=[%s]\n", LogText::escape(entryText).c_str());
            // One unreadable entry does not end the search; the remaining ones are still tried.
            continue;
        }
        const long age = ageOf(remote.epochTime);
        // The entry's id need only contain the requested one: "AB12" matches an entry with id
        // "X-AB12".
        const bool sameDevice = remote.deviceID.find(deviceId) != std::string::npos;
        // Handled before the age limit, so an outdated snapshot can still report how old it is.
        if (sensorType == kAgeTextId) {
            if (sameDevice)
                return static_cast<double>(age / 60);
            continue;
        }
        // An age of 299 seconds is accepted, 300 is not.
        if (age >= kRemoteMaxAge || !sameDevice)
            continue;
        for (const auto& sensor : remote.sensors) {
            int index = indexOf(sensor.Desc, sensorType);
            if (index < 0)
                continue;
            if (index < static_cast<int>(sensor.Values.size()))
                return sensor.Values[index];
            VESK_LOG_ERROR(
                "getM2MSensor Invalid json from server resp=[%s]\n", LogText::escape(entryText).c_str());
            // Leaves this entry's sensors only; the outer loop goes on with the next entry.
            break;
        }
    }
    return -1;
}

// Stores an empty text, which readM2MSensors treats as no entries.
int GpioInfoStore::clearM2MSensors()
{
    return setText(kTextM2MSensors, "");
}

int GpioInfoStore::getM2MSensorsText(std::string& out)
{
    getText(kTextM2MSensors, out);
    return 0;
}

// Decodes text 300 into list. With empty text list is not touched, so callers pass a new one.
int GpioInfoStore::readM2MSensors(JsonStringArray& list)
{
    std::string text;
    int rc = getText(kTextM2MSensors, text);
    if (!text.empty())
        list.parse(veskEncry::base64Decode(text));
    return rc;
}

// Replaces the whole text, in the same form readM2MSensors decodes: base64 of a JSON string array.
int GpioInfoStore::writeM2MSensors(const JsonStringArray& list)
{
    return setText(kTextM2MSensors, veskEncry::base64Encode(list.toJson()));
}

// Reads the list, adds the id unless it is there already and writes it all back. The result is 0
// whatever the read and write return.
int GpioInfoStore::addM2MSensor(const std::string& deviceId)
{
    if (deviceId.empty())
        return 0;
    JsonStringArray list;
    readM2MSensors(list);
    list.addUnique(deviceId);
    writeM2MSensors(list);
    return 0;
}

// The list is written back even if the id was not on it, and the result is always 0.
int GpioInfoStore::removeM2MSensors(const std::string& deviceId)
{
    JsonStringArray list;
    readM2MSensors(list);
    list.remove(deviceId);
    writeM2MSensors(list);
    return 0;
}

int GpioInfoStore::getM2MSensors(std::vector<std::string>& out)
{
    JsonStringArray list;
    readM2MSensors(list);
    out = list.strings;
    return 0;
}

// Stored as given, so the caller must supply the double encoding that getM2MSensor expects. The
// store's result is dropped and 0 returned.
int GpioInfoStore::setText301(const std::string& text)
{
    setText(kText301, text);
    return 0;
}

int GpioInfoStore::getText301(std::string& out)
{
    getText(kText301, out);
    return 0;
}

int GpioInfoStore::setText302(const std::string& text)
{
    setText(kText302, text);
    return 0;
}

int GpioInfoStore::getText302(std::string& out)
{
    getText(kText302, out);
    return 0;
}

// The text is stored before the signal, so a listener reads the new state. The signal depends only
// on multicast being enabled, not on the result of the store.
int GpioInfoStore::setMulticastSwitchState(const std::string& text)
{
    int rc = setText(kTextSwitchState, text);
    if (multicastEnabled())
        _client->signalMulticastDeviceInfo();
    return rc;
}

int GpioInfoStore::getMulticastSwitchState(std::string& out)
{
    return getText(kTextSwitchState, out);
}

int GpioInfoStore::setMulticastPeerText(const std::string& text)
{
    int rc = setText(kTextPeer, text);
    // Clearing the peer text is silent: it is stored, but no signal is raised and the result is 0.
    if (text.empty())
        return 0;
    if (multicastEnabled())
        _client->signalMulticastDeviceInfo();
    return rc;
}

int GpioInfoStore::getMulticastPeerText(std::string& out)
{
    return getText(kTextPeer, out);
}

int GpioInfoStore::setLastGpioUpdateTimestamp(long seconds)
{
    return _client ? _client->setItem(kItemLastUpdate, "LastGpioUpdateTimestamp", std::to_string(seconds))
                   : -1;
}

int GpioInfoStore::touchLastGpioUpdateTimestamp()
{
    return setLastGpioUpdateTimestamp(now());
}

// Reads a number kept as decimal text. An empty value gives whenEmpty, while the read's own code
// is returned unchanged, so out can hold the fallback alongside an error.
int GpioInfoStore::getSeconds(int id, long& out, long whenEmpty)
{
    std::string value;
    int rc = getValue(id, value);
    if (value.empty()) {
        out = whenEmpty;
    } else {
        // Gives out a defined value before the conversion, whose result is not checked.
        out = 0;
        GeneralUtils::stringToLong(value, out);
    }
    return rc;
}

int GpioInfoStore::getLastGpioUpdateTimestamp(long& out)
{
    return getSeconds(kItemLastUpdate, out, kDefaultLastUpdate);
}

int GpioInfoStore::setAgrStarting(long seconds)
{
    return _client ? _client->setItem(kItemAgrStarting, "agrStarting", std::to_string(seconds)) : -1;
}

// While no start is stored this gives the current time without saving it, so the answer moves with
// the clock until setAgrStarting is called. getAgrEnding does the same.
int GpioInfoStore::getAgrStarting(long& out)
{
    return getSeconds(kItemAgrStarting, out, now());
}

int GpioInfoStore::setAgrEnding(long seconds)
{
    return _client ? _client->setItem(kItemAgrEnding, "agrEnding", std::to_string(seconds)) : -1;
}

int GpioInfoStore::getAgrEnding(long& out)
{
    return getSeconds(kItemAgrEnding, out, now());
}

// Counts days from the stored start to today's local midnight, the first being day 1. A start at
// local midnight two days ago gives 172800 / 86400 = 2, so day 3.
int GpioInfoStore::getAgrDay()
{
    const time_t current = time(nullptr);
    struct tm local = {};
    localtime_r(&current, &local);
    long starting = 0;
    getAgrStarting(starting);
    // Subtracting the local time of day goes back to midnight, so the result stays the same all
    // day. A start at 10:00 today gives -36000 seconds, which truncates to 0 and so gives day 1;
    // an unset start does likewise.
    const double sinceStart = static_cast<double>(current)
        - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) - static_cast<double>(starting);
    // A start stored far from now gives a day count beyond int: clamp it.
    const double day = std::trunc(sinceStart / 86400) + 1;
    // Compared as double before the cast, because converting a double outside the range of int is
    // undefined.
    if (day >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (day <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(day);
}

int GpioInfoStore::setAgrName(const std::string& name)
{
    return _client ? _client->setItem(kItemAgrName, "agrName", name) : -1;
}

int GpioInfoStore::getAgrName(std::string& out)
{
    return getValue(kItemAgrName, out);
}

// Zero and negative intervals are refused with -1 and the stored value stays;
// getInterpreterInterval passes 1 as the default.
int GpioInfoStore::setInterpreterInterval(int seconds)
{
    if (seconds <= 0 || !_client)
        return -1;
    return _client->setInt(kItemInterpreterInterval, "InterpreterInterval", seconds);
}

int GpioInfoStore::getInterpreterInterval(int& out)
{
    return _client ? _client->getInt(kItemInterpreterInterval, "InterpreterInterval", out, 1) : -1;
}

int GpioInfoStore::setVersion(const std::string& version)
{
    return _client ? _client->setItem(kItemVersion, "version", version) : -1;
}

int GpioInfoStore::getVersion(std::string& out)
{
    int rc = getValue(kItemVersion, out);
    // The default is returned and saved only if the read succeeded, so a failed read does not
    // replace a stored version.
    if (rc == 0 && out.empty()) {
        out = kDefaultVersion;
        setVersion(out);
    }
    return rc;
}

// An invalid index or an empty key or value is skipped with 0, so a result of 0 does not prove
// that something was stored.
int GpioInfoStore::setParamItem(int n, const std::string& key, const std::string& value)
{
    if (!validParamIndex(n) || key.empty() || value.empty())
        return 0;
    return _client ? _client->setItem(kItemParamBase + n, key, value) : -1;
}

// An invalid index also returns 0 and leaves key and value untouched, so callers should pass them
// in empty.
int GpioInfoStore::getParamItem(int n, std::string& key, std::string& value)
{
    if (!validParamIndex(n))
        return 0;
    return _client ? _client->getItem(kItemParamBase + n, key, value) : -1;
}

// The path ends in a slash, so a file name can be appended directly; getEnergyDirectory keeps the
// same form.
std::string getCollectDirectory()
{
    return "/opt/vesk/collect/";
}

std::string getEnergyDirectory()
{
    return "/opt/vesk/energy/";
}
