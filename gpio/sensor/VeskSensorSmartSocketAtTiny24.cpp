/*
 * Finds the I2C sensors on the bus, keeps an object for each detected type that starts up, and
 * polls them from a worker thread. run repeats a cycle: factory probes and builds, readingPass
 * collects records, then the changed names are gathered and the device is told. _sensorsMutex
 * guards the object list and calls into listed objects, _recordsMutex the published results, and
 * _wakeMutex the stop signal. Other threads get copies of the results or send output settings to a
 * listed sensor. The constructor starts the thread; the destructor stops it before freeing the
 * objects.
 */
#include "gpio/sensor/VeskSensorSmartSocketAtTiny24.h"

#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "gpio/Configuration.h"
#include "gpio/SmbusProbe.h"
#include "gpio/iVeskGPIO.h"
#include "gpio/sensor/VeskSensorADS1115.h"
#include "gpio/sensor/VeskSensorBH1750.h"
#include "gpio/sensor/VeskSensorBME280.h"
#include "gpio/sensor/VeskSensorBME680.h"
#include "gpio/sensor/VeskSensorEZOHUM.h"
#include "gpio/sensor/VeskSensorEZOPH.h"
#include "gpio/sensor/VeskSensorHTU21.h"
#include "gpio/sensor/VeskSensorINA219.h"
#include "gpio/sensor/VeskSensorMCP23017.h"
#include "gpio/sensor/VeskSensorMCP4725.h"
#include "gpio/sensor/VeskSensorSCD4X.h"
#include "gpio/sensor/VeskSensorSGP40.h"
#include "gpio/sensor/VeskSensorSHT3X.h"
#include "gpio/sensor/VeskSensorSHT4X.h"
#include "gpio/sensor/VeskSensorVl53l0x.h"
#include "records/SensorNameConst.h"
#include "records/SensorTextIdConst.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

struct ProbeRow {
    int address;
    int type;
};

// Probed in this order; a chip found contributes its type code.
constexpr ProbeRow kProbeTable[] = {
    { 0x20, 16 },
    { 0x40, 2 },
    { 0x41, 19 },
    { 0x42, 20 },
    { 0x48, 17 },
    { 0x76, 3 },
    { 0x77, 4 },
    { 0x61, 8 },
    { 0x63, 6 },
    { 0x6F, 7 },
    { 0x23, 5 },
    { 0x44, 0 },
    { 0x45, 11 },
    { 0x59, 10 },
    { 0x60, 18 },
    { 0x62, 12 },
    { 0x08, 13 },
    { 0x29, 1 },
};

constexpr long kSensorPauseMillis = 200;
constexpr long kPassPauseMillis = 1000;
// Five live passes, then a cached one, then a new probe of the bus. With three sensors a cycle
// pauses 6 * (3 * 200 + 1000) = 9600 ms before scaling, plus the time spent on the bus.
constexpr int kPassesPerCycle = 6;

} // namespace

// Shared by all instances and held for the whole of run, so the thread of a second hub waits until
// the first one has finished.
pthread_mutex_t VeskSensorSmartSocketAtTiny24::_runMutex = PTHREAD_MUTEX_INITIALIZER;

// Adds a half and cuts off the rest: 21.456 becomes 2146.1, then 2146, then 21.46.
double roundTo2Decimals(double x)
{
    return static_cast<double>(static_cast<long long>(x * 100 + 0.5)) / 100;
}

VeskSensorSmartSocketAtTiny24::VeskSensorSmartSocketAtTiny24(iVeskGPIO* device, SensorThresholds thresholds)
    : _thresholds(thresholds)
    , _device(device)
{
    start();
}

VeskSensorSmartSocketAtTiny24::~VeskSensorSmartSocketAtTiny24()
{
    {
        // The flag changes under the mutex that pause waits with, so the wake-up cannot fall
        // between its check of the flag and its wait.
        std::lock_guard<std::mutex> guard(_wakeMutex);
        _running = false;
    }
    _wake.notify_all();
    if (_started && !_detached)
        pthread_join(_thread, nullptr);
    _started = 0;
    {
        std::lock_guard<std::mutex> guard(_sensorsMutex);
        for (VeskSensorBase* sensor : _sensors)
            delete sensor;
        _sensors.clear();
    }
    {
        std::lock_guard<std::mutex> guard(_recordsMutex);
        _records.clear();
    }
    // Told last, with no lock held and the records already empty.
    if (_device)
        _device->updateValueOfSensor();
}

// Returns 1 on success and 0 on failure; after a failure _started is not set here, so the
// destructor has no thread to join.
int VeskSensorSmartSocketAtTiny24::start()
{
    if (pthread_create(&_thread, nullptr, &VeskSensorSmartSocketAtTiny24::threadMain, this) != 0) {
        VESK_LOG_ERROR("Error: VeskSensorSmartSocketAtTiny24 pthread_create\n");
        return 0;
    }
    _started = 1;
    return 1;
}

void* VeskSensorSmartSocketAtTiny24::threadMain(void* object)
{
    prctl(PR_SET_NAME, "sensorHub", 0, 0, 0);
    pthread_mutex_lock(&_runMutex);
    static_cast<VeskSensorSmartSocketAtTiny24*>(object)->run();
    pthread_mutex_unlock(&_runMutex);
    return nullptr;
}

// Sleeps for the scaled time but ends early when the destructor clears _running. Returns true
// while the hub should go on. The predicate keeps a spurious wake-up from cutting the pause short.
bool VeskSensorSmartSocketAtTiny24::pause(long millis)
{
    std::unique_lock<std::mutex> guard(_wakeMutex);
    _wake.wait_for(guard, std::chrono::milliseconds(VeskEnvironment::scaledMillis(millis)),
        [this] { return !_running.load(); });
    return _running.load();
}

void VeskSensorSmartSocketAtTiny24::run()
{
    while (_running) {
        factory();
        for (int pass = 0; pass < kPassesPerCycle && _running; ++pass) {
            bool last = pass == kPassesPerCycle - 1;
            bool realTime = readingPass(last);
            // The last pass of a cycle reports in any case; earlier ones only when a sensor asks
            // for real-time updates. Names are gathered first because notifyDevice acts on the
            // _valuesChanged they produce.
            if (last || realTime) {
                updateChangedNames();
                notifyDevice();
            }
            if (!pause(kPassPauseMillis))
                break;
        }
    }
}

// Fills types with the codes of the chips that answer. Their order follows the probe table, so the
// same set of chips gives an equal vector, which factory relies on to spot a change. If the bus
// cannot be opened, types is left empty.
int VeskSensorSmartSocketAtTiny24::detectSensorType(std::vector<int>& types)
{
    VESK_LOG_INFO("detectSensorType::start\n");
    types.clear();
    int fd = ::open(VeskEnvironment::path("/dev/i2c-1").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        VESK_LOG_ERROR("Error opening /dev/i2c. Restarting sensor.\n");
        return -1;
    }
    for (const ProbeRow& row : kProbeTable) {
        // 1 means a chip answered and a negative value is an error; any other result counts as no
        // chip.
        int rc = smbusProbe(fd, row.address);
        if (rc == 1)
            types.push_back(row.type);
        else if (rc < 0)
            VESK_LOG_ERROR("i2c dev error [%d]\n", rc);
    }
    ::close(fd);
    Configuration::getInstance()->updateTimestamp();
    VESK_LOG_INFO("detectSensorType::end\n");
    return 0;
}

// Maps a type code from the probe table to a new sensor object, which the caller owns. Returns
// null for type 13 and for unknown codes, and factory skips those.
VeskSensorBase* VeskSensorSmartSocketAtTiny24::create(int type, iVeskGPIO* device)
{
    (void)device;
    switch (type) {
    case 4:
        VESK_LOG_INFO("new BME680\n");
        return new VeskSensorBME680(type, _thresholds);
    case 16:
        VESK_LOG_INFO("new SENSOR_TYPE_I2C_MCP23017\n");
        return new VeskSensorMCP23017(type, _thresholds);
    case 19:
        VESK_LOG_INFO("new INA29_41\n");
        return new VeskSensorINA219(type, _thresholds, 1);
    case 20:
        VESK_LOG_INFO("new INA29_42\n");
        return new VeskSensorINA219(type, _thresholds, 0);
    case 17:
        VESK_LOG_INFO("new SENSOR_TYPE_I2C_ADS1115\n");
        return new VeskSensorADS1115(type, _thresholds);
    case 6:
        VESK_LOG_INFO("new EZO pH\n");
        return new VeskSensorEZOPH(type, _thresholds);
    case 7:
        VESK_LOG_INFO("new EZO HUM\n");
        return new VeskSensorEZOHUM(type, _thresholds);
    case 5:
        VESK_LOG_INFO("new BH1750\n");
        return new VeskSensorBH1750(type, _thresholds);
    case 18:
        VESK_LOG_INFO("new SENSOR_TYPE_I2C_MCP4725\n");
        return new VeskSensorMCP4725(type, _thresholds);
    case 0:
        // Two chip families share 0x44. Each driver flips this flag when it fails, so the next
        // attempt uses the other one.
        if (Configuration::getInstance()->getShtSelect()) {
            VESK_LOG_INFO("new SHT4X 0x44\n");
            return new VeskSensorSHT4X(type, _thresholds);
        }
        VESK_LOG_INFO("new SHT3X 0x44\n");
        return new VeskSensorSHT3X(type, _thresholds);
    case 11:
        VESK_LOG_INFO("new SHT4X\n");
        return new VeskSensorSHT4X(type, _thresholds);
    case 10:
        VESK_LOG_INFO("new SGP40\n");
        return new VeskSensorSGP40(type, _thresholds);
    case 12:
        VESK_LOG_INFO("new SENSOR_TYPE_I2C_SCD4X\n");
        return new VeskSensorSCD4X(type, _thresholds);
    case 13:
        VESK_LOG_INFO("new SENSOR_TYPE_I2C_SLF3X\n");
        return nullptr;
    case 1:
        VESK_LOG_INFO("new SENSOR_TYPE_I2C_VL5310X\n");
        return new VeskSensorVl53l0x(type, _thresholds);
    case 2:
        VESK_LOG_INFO("new HTU21\n");
        return new VeskSensorHTU21(type, _thresholds);
    case 3:
        VESK_LOG_INFO("new BME280\n");
        return new VeskSensorBME280(type, _thresholds);
    default:
        VESK_LOG_INFO("new SENSOR_TYPE_UNKNOW \n");
        return nullptr;
    }
}

// Brings the object list in line with the chips on the bus. If the detected list differs from the
// previous one, the objects of all earlier types are dropped, including those still present: going
// from types 2 and 6 to type 2 alone deletes both and builds 2 again. With an equal list, working
// objects stay, failed ones are replaced and missing ones are tried again.
void VeskSensorSmartSocketAtTiny24::factory()
{
    detectSensorType(_detected);
    if (_detected != _previous) {
        VESK_LOG_INFO("Sensor type changed!\n");
        std::lock_guard<std::mutex> guard(_sensorsMutex);
        for (int type : _previous) {
            auto it = std::find_if(
                _sensors.begin(), _sensors.end(), [type](VeskSensorBase* s) { return s->getType() == type; });
            if (it != _sensors.end()) {
                delete *it;
                _sensors.erase(it);
            }
        }
    }
    for (int type : _detected) {
        {
            std::lock_guard<std::mutex> guard(_sensorsMutex);
            auto it = std::find_if(
                _sensors.begin(), _sensors.end(), [type](VeskSensorBase* s) { return s->getType() == type; });
            if (it != _sensors.end()) {
                // A working object is kept together with its stored values and counters.
                if ((*it)->getErrorCode() == 0)
                    continue;
                delete *it;
                _sensors.erase(it);
            }
        }
        // Creation and init run without _sensorsMutex, so a slow probe does not hold up the output
        // setters. The object is out of their reach until it is added to the list below.
        VeskSensorBase* sensor = create(type, _device);
        if (!sensor)
            continue;
        // The expander gets its pin settings straight away; a new object has no earlier texts, so
        // each non-empty text is written.
        if (type == 16 && _device) {
            std::string portA, portB;
            _device->getMcp23017Settings(portA, portB);
            sensor->setData(portA, portB);
        }
        // The object is dropped, but the type stays in _detected. The next cycle finds no object
        // for it and tries again.
        if (sensor->init() != 0) {
            delete sensor;
            continue;
        }
        std::lock_guard<std::mutex> guard(_sensorsMutex);
        _sensors.push_back(sensor);
    }
    _previous = _detected;
}

// Asks each sensor once and publishes the results as a new record list. Sensors whose getInfo
// returns non-zero are left out. The result tells whether at least one sensor asked for real-time
// updates.
bool VeskSensorSmartSocketAtTiny24::readingPass(bool cached)
{
    std::vector<JsonHttpdDeviceInfo::Sensor> records;
    size_t count;
    {
        std::lock_guard<std::mutex> guard(_sensorsMutex);
        count = _sensors.size();
    }
    // The flag stays set until notifyDevice handles it, so a change seen in a pass that does not
    // notify is not lost.
    if (static_cast<int>(count) != _sensorCount) {
        _sensorCount = static_cast<int>(count);
        _countChanged = true;
    }
    bool realTime = false;
    // Only this thread adds or removes sensor objects, so the indexes hold.
    for (size_t i = 0; i < count && _running; ++i) {
        SensorValueMap values;
        std::string name;
        int rc;
        {
            // Locked for one sensor at a time, so an output setter can get in between two
            // readings.
            std::lock_guard<std::mutex> guard(_sensorsMutex);
            VeskSensorBase* sensor = _sensors[i];
            name = sensor->getName();
            rc = sensor->getInfo(values, cached);
            realTime = sensor->isRealTime() || realTime;
        }
        if (rc == 0) {
            JsonHttpdDeviceInfo::Sensor record;
            record.Type = name;
            // Desc and Values are filled in step: entry i of one belongs to entry i of the other.
            for (const auto& v : values) {
                record.Desc.push_back(v.first);
                record.Values.push_back(v.second);
            }
            records.push_back(record);
        }
        // Runs outside the lock. The result can be ignored because the loop condition checks
        // _running again.
        pause(kSensorPauseMillis);
    }
    // The list is replaced in one step at the end, so readers do not see one that is still being
    // filled.
    std::lock_guard<std::mutex> guard(_recordsMutex);
    _records = std::move(records);
    return realTime;
}

// Collects the names of the sensors that report a change and replaces the earlier list, even with
// an empty one. The two mutexes are taken one after the other, not nested.
void VeskSensorSmartSocketAtTiny24::updateChangedNames()
{
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> guard(_sensorsMutex);
        for (VeskSensorBase* sensor : _sensors)
            if (sensor->isChanged())
                names.push_back(sensor->getName());
    }
    _valuesChanged = !names.empty();
    std::lock_guard<std::mutex> guard(_recordsMutex);
    _changedNames = std::move(names);
}

// Updates the data collectors on each call, then reports new sensor values at most once: a changed
// sensor count takes precedence over changed values, since both lead to the same device call.
void VeskSensorSmartSocketAtTiny24::notifyDevice()
{
    if (!_device)
        return;
    _device->updateDataCollectors();
    if (_countChanged) {
        _device->updateValueOfSensor();
        _countChanged = false;
    } else if (_valuesChanged) {
        _device->updateValueOfSensor();
        _valuesChanged = false;
    }
}

// Copies the records of the last finished pass. epochTime is the time of this call in seconds, not
// the time of the readings.
void VeskSensorSmartSocketAtTiny24::getSensors(JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& info)
{
    std::lock_guard<std::mutex> guard(_recordsMutex);
    info.sensors = _records;
    info.epochTime = static_cast<int64_t>(std::time(nullptr));
}

// Returns the names from the last updateChangedNames call, not those of all sensors.
std::vector<std::string> VeskSensorSmartSocketAtTiny24::getSensorNames()
{
    std::lock_guard<std::mutex> guard(_recordsMutex);
    return _changedNames;
}

// Passes the device's current pin settings to the first sensor of type 16, and does nothing if
// none is listed. The settings are fetched before the lock is taken, so the device is not called
// while the sensor list is held.
void VeskSensorSmartSocketAtTiny24::setMCP23017Ouput()
{
    VESK_LOG_INFO("VeskSensorSmartSocketAtTiny24::setMCP23017Ouput\n");
    if (!_device)
        return;
    std::string portA, portB;
    _device->getMcp23017Settings(portA, portB);
    std::lock_guard<std::mutex> guard(_sensorsMutex);
    for (VeskSensorBase* sensor : _sensors)
        if (sensor->getType() == 16) {
            sensor->setData(portA, portB);
            return;
        }
}

// Same path for the converter, type 18: the voltage text is fetched first and then handed over
// under the lock, so it cannot overlap with a reading.
void VeskSensorSmartSocketAtTiny24::setMCP4725Ouput()
{
    VESK_LOG_INFO("VeskSensorSmartSocketAtTiny24::setMCP4725Ouput\n");
    if (!_device)
        return;
    std::string voltage;
    _device->getMcp4725Voltage(voltage);
    std::lock_guard<std::mutex> guard(_sensorsMutex);
    for (VeskSensorBase* sensor : _sensors)
        if (sensor->getType() == 18) {
            sensor->setData(voltage, "");
            return;
        }
}

// Lists the value keys that belong to a sensor name as returned by getName. It needs no sensor
// object or lock, and a name that matches no branch gives an empty list.
std::vector<std::string> VeskSensorSmartSocketAtTiny24::getValueKeys(const std::string& name)
{
    using T = SensorTextIdConst;
    using N = SensorNameConst;
    if (name == N::ht1750)
        return { T::brightness };
    if (name == N::sht3xd || name == N::sht4xd || name == N::htu21d)
        return { T::temperature, T::humidity };
    if (name == N::bme680)
        return { T::temperature, T::humidity, T::pressure, T::iaq, T::co2 };
    if (name == N::bme280)
        return { T::temperature, T::humidity, T::pressure };
    if (name == N::ina219 || name == N::ina219_42h)
        return { T::current, T::voltage, T::shunt_voltage, T::power };
    if (name == N::ezopH)
        return { T::ph };
    if (name == N::ezoHum)
        return { T::humidity, T::temperature };
    if (name == N::vl53l0x)
        return { T::distance };
    return {};
}
