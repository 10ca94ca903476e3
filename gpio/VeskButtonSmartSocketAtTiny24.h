#ifndef VESK_GPIO_VESKBUTTONSMARTSOCKETATTINY24_H
#define VESK_GPIO_VESKBUTTONSMARTSOCKETATTINY24_H

#include "gpio/VeskButton.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

class iVeskGPIO;

// The companion board's relays and push buttons: switches relays, enables the
// buttons, and polls both relay states from a thread of its own, reporting
// any change to the device and feeding the board's watchdog.
class VeskButtonSmartSocketAtTiny24 : public VeskButton {
public:
    explicit VeskButtonSmartSocketAtTiny24(iVeskGPIO* device);
    ~VeskButtonSmartSocketAtTiny24() override;
    VeskButtonSmartSocketAtTiny24(const VeskButtonSmartSocketAtTiny24&) = delete;
    VeskButtonSmartSocketAtTiny24& operator=(const VeskButtonSmartSocketAtTiny24&) = delete;

    // Feeds the watchdog and starts polling: 1 started, 0 failed.
    int startThread();
    void readRelayStates() override;
    // Reads relay index 0 or 1 from the board and takes the reading as the
    // last known state without reporting it: 0 on, 1 off, 2 when the board
    // gave no valid answer (the poller then reports it once it does).
    int takeRelayState(int index);
    // Index 0 or 1; state 0 on, 1 off. Sends only when the state changes.
    void setRelay(int index, int state);
    void setPhysButtonsEnabled(bool enabled);

    // Last known relay states: 0 on, 1 off, 2 not yet read.
    static std::atomic<int> _button0;
    static std::atomic<int> _button1;

private:
    static void* threadMain(void* object);
    void run();
    void readRelay(int index);

    std::atomic<bool> _running { false };
    iVeskGPIO* _device;
    pthread_t _thread = 0;
    int _started = 0;
    int _detached = 0;
    // Lets the destructor cut a poll pause short.
    std::mutex _wakeMutex;
    std::condition_variable _wake;

    static pthread_mutex_t _pollMutex;
};

#endif
