// The device's sensor side: the sensor hub's life, publishing its readings
// as device information and map messages, the hourly data files and the
// hub's health check.
#include "gpio/SmartSocketAtTiny24.h"

#include "central/DbusManagerClient.h"
#include "central/GpioInfoStore.h"
#include "central/SensorDataInfoStore.h"
#include "central/TimerInfoStore.h"
#include "central/UserInfoStore.h"
#include "common/GeneralUtils.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "gpio/Configuration.h"
#include "gpio/VeskBlinkingLedSmartSocketAtTiny24.h"
#include "gpio/sensor/SensorDataCollector.h"
#include "gpio/sensor/VeskSensorSmartSocketAtTiny24.h"
#include "records/GuiConst.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

#include <vector>

namespace {

constexpr int kAppId = 3;
constexpr int kMapType = 1;
constexpr int kSensorLedOff = 12;
constexpr int kSensorLedOn = 13;

// Holds a reference, not a copy, and sits in a static table, so the strings named there have to
// outlive it.
struct MapKey {
    const std::string& textId;
    const char* key;
};

struct SensorKeys {
    const std::string& name;
    const char* logLine;
    std::vector<MapKey> keys;
};

// Which readings of which sensor go out in map messages, under which key.
const std::vector<SensorKeys>& sensorKeyTable()
{
    // Built on the first call. The key depends on sensor and quantity together: a temperature goes
    // out as 0x0E from a bme280 and as 0x10 from a bme680.
    static const std::vector<SensorKeys> table = {
        { SensorNameConst::bme280, "BME280 sendMessageSensorChanged",
            { { SensorTextIdConst::temperature, "0x0E" }, { SensorTextIdConst::humidity, "0x0F" } } },
        { SensorNameConst::bme680, "BME680 sendMessageSensorChanged",
            { { SensorTextIdConst::temperature, "0x10" }, { SensorTextIdConst::humidity, "0x11" },
                { SensorTextIdConst::iaq, "0x17" } } },
        { SensorNameConst::sht3xd, "SHt3X-D sendMessageSensorChanged",
            { { SensorTextIdConst::temperature, "0x13" }, { SensorTextIdConst::humidity, "0x14" } } },
        { SensorNameConst::htu21d, "HTU21-D sendMessageSensorChanged",
            { { SensorTextIdConst::temperature, "0x15" }, { SensorTextIdConst::humidity, "0x16" } } },
        { SensorNameConst::ht1750, "HTU1750 sendMessageSensorChanged",
            { { SensorTextIdConst::brightness, "0x18" } } },
        { SensorNameConst::ezopH, "ezopH sendMessageSensorChanged", { { SensorTextIdConst::ph, "0x19" } } },
        { SensorNameConst::ezoHum, "ezoHum sendMessageSensorChanged",
            { { SensorTextIdConst::temperature, "0x1A" }, { SensorTextIdConst::humidity, "0x1B" } } },
        { SensorNameConst::vl53l0x, "vl53l0x sendMessageSensorChanged",
            { { SensorTextIdConst::distance, "0x1C" } } },
    };
    return table;
}

std::string twoDecimals(double value)
{
    std::string text;
    GeneralUtils::doubleToString(2, static_cast<float>(value), text);
    return text;
}

} // namespace

int SmartSocketAtTiny24::onPropertyEnabledSensorChanged(int /*signalId*/)
{
    if (_pGpioInfoStore)
        _pGpioInfoStore->getRequestedSensorEnabled(_sensorEnabled);
    if (_sensorEnabled) {
        EnableSensor();
    } else {
        if (_pGpioInfoStore)
            _pGpioInfoStore->setSensorEnabled(false);
        disableSensor(true);
    }
    VESK_LOG_INFO("onPropertyEnabledSensorChanged _sensorEnabled=[%d]\n", _sensorEnabled ? 1 : 0);
    return 1;
}

// Does nothing while a hub exists, so a restart has to go through disableSensor() first. The
// stored flag is false while the line is switched and turns true after it.
void SmartSocketAtTiny24::EnableSensor()
{
    if (_pSensor)
        return;
    VESK_LOG_INFO("EnableSensor  start \n");
    if (!_pBlinkingLed) {
        VESK_LOG_ERROR("EnableSensor  _pBlinkingLed is null \n");
        return;
    }
    if (_pGpioInfoStore)
        _pGpioInfoStore->setSensorEnabled(false);
    VeskEnvironment::sleepMillis(10);
    _pBlinkingLed->set(kSensorLedOn);
    VeskEnvironment::sleepMillis(10);
    if (_pGpioInfoStore)
        _pGpioInfoStore->setSensorEnabled(true);

    SensorThresholds thresholds;
    if (_pGpioInfoStore) {
        std::string json;
        _pGpioInfoStore->getSensorThresholds(json);
        _pGpioInfoStore->parseSensorConfigs(json, thresholds);
    }
    _pSensor = new VeskSensorSmartSocketAtTiny24(this, thresholds);
    VESK_LOG_INFO("EnableSensor  done \n");
}

// With `final` false only the hub goes, and the collectors keep their samples for the next one.
// With true the samples are written out, if collecting is on, and the collectors are deleted.
void SmartSocketAtTiny24::disableSensor(bool final)
{
    if (_pBlinkingLed)
        _pBlinkingLed->set(kSensorLedOff);
    if (!_pSensor)
        return;
    // The hub reports its empty list while it is deleted, so the pointer stays
    // set until the deletion is over.
    delete _pSensor.load();
    _pSensor = nullptr;
    if (!final)
        return;

    // Locked only after the hub is gone. updateDataCollectors() takes the same mutex, which is not
    // recursive, so holding it during the deletion could block a report the hub still makes.
    std::lock_guard<std::mutex> guard(_collectorsMutex);
    bool collecting = false;
    if (_pClient)
        _pClient->getUserInfoStore()->isCollectingSensor(collecting);
    if (collecting) {
        const std::string month = SensorDataInfoStore::currentMonthKey();
        const int64_t now = nowLocalEpochSeconds();
        for (SensorDataCollector* collector : _collectors)
            collector->recordToDisk(month, now);
    }
    for (SensorDataCollector* collector : _collectors)
        delete collector;
    _collectors.clear();
}

// Removes the hub and the collectors but leaves the line as it is; unlike disableSensor(true) it
// does not call recordToDisk().
void SmartSocketAtTiny24::deleteSensorHub()
{
    delete _pSensor.load();
    _pSensor = nullptr;
    std::lock_guard<std::mutex> guard(_collectorsMutex);
    for (SensorDataCollector* collector : _collectors)
        delete collector;
    _collectors.clear();
}

int SmartSocketAtTiny24::updateValueOfSensor()
{
    VESK_LOG_INFO("updateValueOfSensor\n");
    // The atomic pointer is loaded once, so that the null test and the call below use the same
    // value.
    VeskSensorSmartSocketAtTiny24* sensor = _pSensor;
    if (!sensor) {
        VESK_LOG_ERROR("Error no sensor object.\n");
        return 0;
    }
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    // Shared with showNextOledPage(): the reading waits until a page step under way has finished,
    // and page steps wait for the reading.
    sem_wait(&_displaySemaphore);
    sensor->getSensors(info);
    VESK_LOG_INFO("Found %zu sensors\n", info.sensors.size());
    sem_post(&_displaySemaphore);
    if (_pGpioInfoStore)
        _pGpioInfoStore->publishDeviceInfo(info);
    // Takes the sensors from the store rather than from `info`, so it has to follow
    // publishDeviceInfo().
    sendMessageSensorChanged();
    return 1;
}

void SmartSocketAtTiny24::sendMessageSensorChanged()
{
    if (!_pGpioInfoStore)
        return;
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    _pGpioInfoStore->getSensorData(info);
    // An empty list is news too: the keys below are overwritten with the not-available text, in
    // one message, so that their old readings do not linger.
    if (info.sensors.empty()) {
        VESK_LOG_INFO("Remove all sensor\n");
        std::map<std::string, std::string> values;
        for (const char* key :
            { "0x0E", "0x0F", "0x10", "0x11", "0x13", "0x14", "0x18", "0x19", "0x1A", "0x1B", "0x1C" })
            values[key] = GuiConst::textNotAvailable;
        _pClient->setMapMessage(kAppId, kMapType, values);
        return;
    }
    VESK_LOG_INFO("updateSensorInfoToTransport::update all sensor\n");
    for (const JsonHttpdDeviceInfo::Sensor& sensor : info.sensors)
        publishSensorEntry(sensor.Type, sensor.Desc, sensor.Values);
}

// Sends the stored readings again on request. Unlike in sendMessageSensorChanged(), an empty list
// sends nothing.
int SmartSocketAtTiny24::onRequestReportAllSensorsToZPC(int /*signalId*/)
{
    VESK_LOG_INFO(" onRequestReportAllSensorsToZPC  start \n");
    if (!_pGpioInfoStore)
        return 1;
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    _pGpioInfoStore->getSensorData(info);
    for (const JsonHttpdDeviceInfo::Sensor& sensor : info.sensors)
        publishSensorEntry(sensor.Type, sensor.Desc, sensor.Values);
    return 1;
}

// Turns one sensor into at most one map message. `desc` and `values` belong together by index;
// descriptions without a key are left out, and a name that is not in the table sends nothing. A
// bme680 reporting temperature and iaq gives one message with 0x10 and 0x17.
void SmartSocketAtTiny24::publishSensorEntry(
    const std::string& name, const std::vector<std::string>& desc, const std::vector<double>& values)
{
    if (desc.size() != values.size()) {
        VESK_LOG_ERROR(" Sensor read size mismatch  name=%s \n", name.c_str());
        return;
    }
    for (const SensorKeys& sensor : sensorKeyTable()) {
        if (sensor.name != name)
            continue;
        std::map<std::string, std::string> message;
        for (size_t i = 0; i < desc.size(); ++i) {
            for (const MapKey& key : sensor.keys) {
                if (desc[i] != key.textId)
                    continue;
                // The negated comparison also catches NaN, which fails any ordering test. A value
                // of -50000 counts as not available, while -49999 goes out as a number.
                if (key.textId == SensorTextIdConst::iaq && !(values[i] > -50000))
                    message[key.key] = GuiConst::textNotAvailable;
                else
                    message[key.key] = twoDecimals(values[i]);
            }
        }
        if (!message.empty() && _pClient) {
            _pClient->setMapMessage(kAppId, kMapType, message);
            VESK_LOG_INFO("%s\n", sensor.logLine);
        }
        return;
    }
}

// Feeds a new reading to the collectors, one per sensor type, each made when its type first turns
// up. Writing them out is left to collectDataSensor() and disableSensor(true).
int SmartSocketAtTiny24::updateDataCollectors()
{
    VESK_LOG_INFO("updateValueOfSensor\n");
    VeskSensorSmartSocketAtTiny24* sensor = _pSensor;
    if (!sensor) {
        VESK_LOG_ERROR("Error no sensor object.\n");
        return 0;
    }
    JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
    sem_wait(&_displaySemaphore);
    sensor->getSensors(info);
    const bool synchronised = _pClient && _pClient->getTimerInfoStore()->isNtpSynchronized();
    {
        // The collectors' mutex is taken inside the semaphore. Code that needs both must keep this
        // order, or two threads could wait for each other.
        std::lock_guard<std::mutex> guard(_collectorsMutex);
        // From here `sensor` means one reading and hides the hub pointer of the same name.
        for (const JsonHttpdDeviceInfo::Sensor& sensor : info.sensors) {
            // Until the clock is synchronised neither a collector nor a sample is added, since the
            // data is filed by month and time.
            if (!synchronised)
                break;
            bool found = false;
            for (SensorDataCollector* collector : _collectors)
                found = found || collector->getName() == sensor.Type;
            if (!found) {
                _collectors.push_back(new SensorDataCollector(getCollectDirectory(), sensor.Type,
                    VeskSensorSmartSocketAtTiny24::getValueKeys(sensor.Type)));
            }
            // This loop also meets the collector just added, so the first reading of a type
            // reaches it. Two sensors of one type share a collector.
            for (SensorDataCollector* collector : _collectors) {
                if (collector->getName() == sensor.Type)
                    collector->addSample(sensor);
            }
        }
    }
    VESK_LOG_INFO("Found %zu sensors\n", info.sensors.size());
    sem_post(&_displaySemaphore);
    return 1;
}

void SmartSocketAtTiny24::collectDataSensor()
{
    VESK_LOG_INFO("collectDataSensor\n");
    if (!_sensorEnabled) {
        VESK_LOG_INFO("Sensor disabled. Cannot collect data.\n");
        return;
    }
    const std::string month = SensorDataInfoStore::currentMonthKey();
    const int64_t now = nowEpochSeconds();
    bool collecting = false;
    if (_pClient)
        _pClient->getUserInfoStore()->isCollectingSensor(collecting);
    std::lock_guard<std::mutex> guard(_collectorsMutex);
    // With collecting off the samples are dropped instead of written, or they would pile up from
    // one reading to the next.
    for (SensorDataCollector* collector : _collectors) {
        if (collecting)
            collector->recordToDisk(month, now);
        else
            collector->clearSamples();
    }
}

// Expiries of the health timer that waited behind a held dispatch thread
// come back to back, and a check right after another finds the hub's
// heartbeat (a time in seconds) unchanged: it would restart a working hub,
// or restart a stalled one once per waiting expiry. The timer keeps its own
// beat, so one handled late brings the next one early: half a period is the
// least spacing of two checks. It counts from the end of the last check: a
// restart holds this thread until the hub is back, and a fresh hub has no
// reading yet.
bool SmartSocketAtTiny24::healthCheckIsDue() const
{
    const std::chrono::milliseconds spacing(VeskEnvironment::scaledMillis(kSensorHealthPeriodMillis / 2));
    // The first check is due because _lastHealthCheck is still empty. The steady clock does not
    // jump when the time of day is set.
    return !_lastHealthCheck || std::chrono::steady_clock::now() - *_lastHealthCheck >= spacing;
}

void SmartSocketAtTiny24::checkSensorHealth()
{
    // A skipped check leaves _lastHealthCheck as it is, so a run of skipped expiries does not push
    // the next real check back.
    if (!healthCheckIsDue()) {
        VESK_LOG_INFO("monitorSensor within half a period of the last check, not checked\n");
        return;
    }
    monitorSensor();
    _lastHealthCheck = std::chrono::steady_clock::now();
}

// Two signs lead to a restart: a heartbeat equal to the one seen last time, or a moving heartbeat
// with no sensor in the list from the store.
void SmartSocketAtTiny24::monitorSensor()
{
    if (_pGpioInfoStore)
        _pGpioInfoStore->getSensorEnabled(_sensorEnabled);
    if (!_sensorEnabled) {
        VESK_LOG_INFO("monitorSensor sensor disabled \n");
        return;
    }
    const int timestamp = Configuration::getInstance()->getTimestamp();
    VESK_LOG_INFO("monitorSensor preTimeStamp=[%d]  timestamp=[%d]\n", _preTimeStamp, timestamp);
    if (timestamp == _preTimeStamp) {
        VESK_LOG_ERROR("monitorSensor i2c-detect -y 1 \n");
        // False keeps the collectors and their samples across the restart. The hub must be gone
        // before EnableSensor(), which returns at once while _pSensor is set.
        disableSensor(false);
        VeskEnvironment::sleepMillis(3000);
        EnableSensor();
    } else {
        JsonHttpdDeviceInfo::JsonHttpdDeviceInfo info;
        if (_pGpioInfoStore)
            _pGpioInfoStore->getSensorData(info);
        VESK_LOG_INFO("monitorSensor size=[%d] \n", static_cast<int>(info.sensors.size()));
        if (info.sensors.empty()) {
            if (_pBlinkingLed)
                _pBlinkingLed->set(kSensorLedOff);
            VESK_LOG_ERROR("monitorSensor No detect sensor\n");
            disableSensor(false);
            VeskEnvironment::sleepMillis(1000);
            EnableSensor();
        }
    }
    // Keeps the value read before any restart. After 100 and 100 the hub is restarted and 100 is
    // stored; 160 at the next check counts as alive, another 100 restarts it again.
    _preTimeStamp = timestamp;
}

int SmartSocketAtTiny24::onPropertySensorMCP23017Changed(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertySensorMCP23017Changed\n");
    // Without a hub the signal has no effect.
    if (VeskSensorSmartSocketAtTiny24* sensor = _pSensor)
        sensor->setMCP23017Ouput();
    return 1;
}

int SmartSocketAtTiny24::onPropertySensorMCP4725Changed(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertySensorMCP4725Changed\n");
    if (VeskSensorSmartSocketAtTiny24* sensor = _pSensor)
        sensor->setMCP4725Ouput();
    return 1;
}
