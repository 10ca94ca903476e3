#ifndef VESK_GPIO_VESKFANSMARTSOCKETATTINY24_H
#define VESK_GPIO_VESKFANSMARTSOCKETATTINY24_H

#include "common/Thread.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class VeskBlinkingLed;

// The fan on pin 7, driven by software pulse-width modulation from a thread
// of its own (codes 15 on and 14 off). Levels 1 to 6 give a high time of 50,
// 100, 250, 500, 750 and 1000 us in every 1 ms period; while enabled the
// level climbs by one every 120000 periods.
class VeskFanSmartSocketAtTiny24 : public ThreadBase {
public:
    explicit VeskFanSmartSocketAtTiny24(VeskBlinkingLed* output);
    ~VeskFanSmartSocketAtTiny24() override;

    int start() override;
    void setEnabled(bool enabled);
    // Raises the level (at most 6); a lower or equal level changes nothing.
    void setSpeedLevel(int level);

private:
    static void* threadMain(void* object);
    void run();
    void drivePeriod();
    void raiseLevelTo(int level);

    std::atomic<bool> _enabled { false };
    std::atomic<int> _level { 1 };
    int _periodCount = 0;
    std::atomic<bool> _running { true };
    VeskBlinkingLed* _output;
    // Lets the destructor cut the disabled pause short.
    std::mutex _wakeMutex;
    std::condition_variable _wake;

    static pthread_mutex_t _runMutex;
};

#endif
