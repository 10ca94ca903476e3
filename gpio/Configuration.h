#ifndef VESK_GPIO_CONFIGURATION_H
#define VESK_GPIO_CONFIGURATION_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

// Process-wide values shared by the sensor hub, its sensors and the device:
// the hub's heartbeat and the driver choice for the chip at 0x44.
class Configuration {
public:
    static Configuration* getInstance();

    // Heartbeat := now, in seconds since the epoch.
    void updateTimestamp();
    int32_t getTimestamp() const { return _timestamp.load(); }
    // false: SHT3x at 0x44; true: SHT4x.
    bool getShtSelect() const { return _shtSelect.load(); }
    void setShtSelect(bool value) { _shtSelect.store(value); }

    static std::atomic<Configuration*> m_pObject;
    static pthread_mutex_t _mutex;

private:
    Configuration();

    std::atomic<int32_t> _timestamp;
    std::atomic<bool> _shtSelect { false };
};

#endif
