/*
 * A device for tests that stores reported relay changes and lets a test thread wait for them while
 * a polling thread delivers them. The other callbacks just return 1.
 */
#ifndef VESK_TESTS_GPIO_FAKEDEVICE_H
#define VESK_TESTS_GPIO_FAKEDEVICE_H

#include "gpio/iVeskGPIO.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

// Records relay changes; lock and unlock guard a real mutex, as the device's do.
class FakeDevice : public iVeskGPIO {
public:
    int onRelayStateChanged(int index, int value) override
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _changes.emplace_back(index, value);
        _changed.notify_all();
        return 1;
    }
    int updateValueOfSensor() override { return 1; }
    int updateDataCollectors() override { return 1; }
    void lock() override { _device.lock(); }
    void unlock() override { _device.unlock(); }
    int getMcp23017Settings(std::string&, std::string&) override { return 1; }
    int getMcp4725Voltage(std::string&) override { return 1; }

    // Returns a copy, so the caller can go through it while further changes arrive.
    std::vector<std::pair<int, int>> changes()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return _changes;
    }
    // Waits until `count` changes were reported; false on timeout.
    bool waitForChanges(size_t count, std::chrono::milliseconds timeout)
    {
        // The predicate is checked before sleeping, so changes reported before this call count
        // too, and spurious wake-ups do no harm.
        std::unique_lock<std::mutex> guard(_mutex);
        return _changed.wait_for(guard, timeout, [&] { return _changes.size() >= count; });
    }

private:
    // Kept apart from _mutex so that a caller holding lock() can report a change without blocking
    // on itself.
    std::mutex _device;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::pair<int, int>> _changes;
};

#endif
