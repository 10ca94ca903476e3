#ifndef VESK_GPIO_SENSOR_VESKSENSORSMARTSOCKETATTINY24_H
#define VESK_GPIO_SENSOR_VESKSENSORSMARTSOCKETATTINY24_H

#include "central/SensorThresholds.h"
#include "common/Thread.h"
#include "gpio/sensor/VeskSensor.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class VeskSensorBase;
class iVeskGPIO;

// The sensor hub: a thread that scans I2C bus 1 for the supported chips every
// cycle, keeps one sensor object per chip found, reads them in six one-second
// passes and tells the device about new readings. Stopped by deletion.
class VeskSensorSmartSocketAtTiny24 : public VeskSensor, public ThreadBase {
public:
    VeskSensorSmartSocketAtTiny24(iVeskGPIO* device, SensorThresholds thresholds);
    ~VeskSensorSmartSocketAtTiny24() override;

    int detectSensorType(std::vector<int>& types) override;
    void getSensors(JsonHttpdDeviceInfo::JsonHttpdDeviceInfo& info) override;
    std::vector<std::string> getSensorNames() override;
    void setMCP23017Ouput() override;
    void setMCP4725Ouput() override;
    // 1 when the thread was created, else 0.
    int start() override;

    // The reading keys a sensor of that name delivers, in file-column order.
    static std::vector<std::string> getValueKeys(const std::string& sensorName);

private:
    static void* threadMain(void* object);
    void run();
    void factory();
    // One pass over all sensors; true when a real-time sensor is present.
    bool readingPass(bool cached);
    void updateChangedNames();
    void notifyDevice();
    // Sleeps the scaled time; false when the hub is stopping.
    bool pause(long millis);
    VeskSensorBase* create(int type, iVeskGPIO* device);

    std::vector<int> _detected;
    std::vector<int> _previous;
    std::vector<VeskSensorBase*> _sensors;
    std::vector<JsonHttpdDeviceInfo::Sensor> _records;
    int _sensorCount = 0;
    std::vector<std::string> _changedNames;
    SensorThresholds _thresholds;
    bool _countChanged = false;
    bool _valuesChanged = false;
    std::atomic<bool> _running { true };
    iVeskGPIO* _device;

    // Guards the sensor objects against the output setters of other threads.
    std::mutex _sensorsMutex;
    // Guards the records and the changed names.
    std::mutex _recordsMutex;
    std::mutex _wakeMutex;
    std::condition_variable _wake;

    static pthread_mutex_t _runMutex;
};

// Rounds to two decimals: trunc(x * 100 + 0.5) / 100.
double roundTo2Decimals(double x);

#endif
