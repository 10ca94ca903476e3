/*
 * Switches two relays on an I2C companion board and keeps their last known states in static
 * atomics, refreshed by a polling thread. A poll reads a relay, compares it with the cached state
 * and reports a difference to the device, while setRelay() updates the cache itself so that its
 * own switching is not reported back. Relay reads and writes take the relay mutex first and the
 * device lock second. The constructor only opens the bus; polling begins with startThread().
 */
#include "gpio/VeskButtonSmartSocketAtTiny24.h"

#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "gpio/AtTiny.h"
#include "gpio/iVeskGPIO.h"

#include <chrono>
#include <mutex>

namespace {

constexpr long kPollMillis = 300;
constexpr int kFeedLimit = 59999;

// Milliseconds of polling since the last watchdog feed, in 300 ms steps.
int gStepCount = 0;

// Makes a switch (cache and frame) and a poll step (read, compare, cache)
// atomic with respect to each other: a poll never reads the board's old state
// against a cache that already holds the new one. Taken before the device lock.
std::mutex gRelayMutex;

} // namespace

std::atomic<int> VeskButtonSmartSocketAtTiny24::_button0 { 2 };
std::atomic<int> VeskButtonSmartSocketAtTiny24::_button1 { 2 };
pthread_mutex_t VeskButtonSmartSocketAtTiny24::_pollMutex = PTHREAD_MUTEX_INITIALIZER;

VeskButtonSmartSocketAtTiny24::VeskButtonSmartSocketAtTiny24(iVeskGPIO* device)
    : _device(device)
{
    int rc = attinyOpen("/dev/i2c-0", 5);
    if (rc != 0)
        VESK_LOG_ERROR("Error: i2c init rc: [%d]\n", rc);
    // 2 equals neither relay state, so the first valid reading counts as a change and is reported.
    _button0 = 2;
    _button1 = 2;
}

VeskButtonSmartSocketAtTiny24::~VeskButtonSmartSocketAtTiny24()
{
    {
        // Clearing the flag under the wake mutex keeps the poller from missing the notification
        // between testing its condition and going to sleep.
        std::lock_guard<std::mutex> guard(_wakeMutex);
        _running = false;
    }
    _wake.notify_all();
    // The join comes before attinyClose(), otherwise a poll could still be using the bus. The test
    // avoids joining a thread that was never created.
    if (_started && !_detached)
        pthread_join(_thread, nullptr);
    _started = 0;
    attinyClose();
}

int VeskButtonSmartSocketAtTiny24::startThread()
{
    attinyFeedWatchdog();
    // Set before the thread exists, because run() tests the flag at once and would return if it
    // were still false.
    _running = true;
    if (pthread_create(&_thread, nullptr, &VeskButtonSmartSocketAtTiny24::threadMain, this) != 0) {
        _running = false;
        return 0;
    }
    _started = 1;
    return 1;
}

void* VeskButtonSmartSocketAtTiny24::threadMain(void* object)
{
    // The mutex is static and held for the whole of run(), so a second object's loop would wait
    // until the first one has ended.
    pthread_mutex_lock(&_pollMutex);
    static_cast<VeskButtonSmartSocketAtTiny24*>(object)->run();
    pthread_mutex_unlock(&_pollMutex);
    return nullptr;
}

void VeskButtonSmartSocketAtTiny24::run()
{
    while (_running) {
        {
            std::unique_lock<std::mutex> guard(_wakeMutex);
            _wake.wait_for(guard, std::chrono::milliseconds(VeskEnvironment::scaledMillis(kPollMillis)),
                [this] { return !_running; });
        }
        if (!_running)
            break;
        // Counts passes, not real time: from 0, the 200th pass gives 200 * 300 = 60000, which
        // exceeds 59999 and restarts the count.
        int sum = gStepCount + static_cast<int>(kPollMillis);
        if (sum > kFeedLimit) {
            gStepCount = 0;
            VESK_LOG_INFO("Feed hardware watchdog\n");
            if (_device) {
                _device->lock();
                attinyFeedWatchdog();
                _device->unlock();
            }
        } else {
            gStepCount = sum;
        }
        readRelayStates();
    }
}

void VeskButtonSmartSocketAtTiny24::readRelayStates()
{
    readRelay(0);
    readRelay(1);
}

void VeskButtonSmartSocketAtTiny24::readRelay(int index)
{
    std::atomic<int>& cached = index == 0 ? _button0 : _button1;
    std::unique_lock<std::mutex> relayGuard(gRelayMutex);
    if (_device)
        _device->lock();
    int value = attinyReadRelay(index == 0 ? 5 : 6);
    if (_device)
        _device->unlock();
    // A low byte other than 0 or 1 is a failed read. The cache keeps the last good state, so the
    // next valid reading is still compared with that.
    if ((value & 0xFF) != 0 && (value & 0xFF) != 1) {
        relayGuard.unlock();
        if (index == 0)
            VESK_LOG_ERROR("i2c r/w error, received relay1 [%d]\n", value);
        else
            VESK_LOG_ERROR("i2c r/w error, received relay2 [%d]\n", value);
        return;
    }
    if (value == cached)
        return;
    // Stored before the report, so a handler that calls setRelay() with this same state sends
    // nothing.
    cached = value;
    // The device's handler may switch a relay itself: it runs without the lock.
    relayGuard.unlock();
    if (_device)
        _device->onRelayStateChanged(index, value);
    if (index == 0)
        VESK_LOG_INFO("relay1_state %d\n", value);
    else
        VESK_LOG_INFO("relay2_state %d\n", value);
}

int VeskButtonSmartSocketAtTiny24::takeRelayState(int index)
{
    if (index != 0 && index != 1)
        return 2;
    std::atomic<int>& cached = index == 0 ? _button0 : _button1;
    std::lock_guard<std::mutex> relayGuard(gRelayMutex);
    if (_device)
        _device->lock();
    int value = attinyReadRelay(index == 0 ? 5 : 6);
    if (_device)
        _device->unlock();
    if (value != 0 && value != 1) {
        VESK_LOG_ERROR("i2c r/w error, received relay%d [%d]\n", index + 1, value);
        return 2;
    }
    cached = value;
    return value;
}

void VeskButtonSmartSocketAtTiny24::setRelay(int index, int state)
{
    if (index != 0 && index != 1)
        return;
    std::atomic<int>& cached = index == 0 ? _button0 : _button1;
    std::lock_guard<std::mutex> relayGuard(gRelayMutex);
    if (cached == state)
        return;
    // The next valid poll is compared with this value, so a relay that did not follow the command
    // shows up as a change.
    cached = state;
    if (_device)
        _device->lock();
    // Each relay has a pair of command codes: index 1 with state 0 gives 2, with state 1 gives 3.
    // A nonzero state counts as off.
    attinySetRelay(2 * index + (state == 0 ? 0 : 1));
    if (_device)
        _device->unlock();
}

void VeskButtonSmartSocketAtTiny24::setPhysButtonsEnabled(bool enabled)
{
    if (_device)
        _device->lock();
    attinySetButtonsEnabled(enabled ? 5 : 4);
    if (_device)
        _device->unlock();
}
