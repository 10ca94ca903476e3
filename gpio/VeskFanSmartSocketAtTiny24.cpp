/*
 * Drives a fan by software pulse-width modulation from a thread that the constructor starts at
 * once. While enabled, run() outputs one period after another and the count of periods slowly
 * raises the level; while disabled, it switches the fan off once and then sleeps in long pauses.
 * Callers only change the atomic flag and level. The output object must outlive this one, since
 * the destructor still uses it.
 */
#include "gpio/VeskFanSmartSocketAtTiny24.h"

#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "gpio/VeskBlinkingLed.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>

namespace {

constexpr int kFanOn = 15;
constexpr int kFanOff = 14;
constexpr long kPeriodMicros = 1000;
constexpr long kHighMicros[] = { 50, 100, 250, 500, 750, 1000 };
constexpr int kMaxLevel = 6;
constexpr int kPeriodsPerStep = 120000;
constexpr long kDisabledPauseMillis = 3000;

void addMicros(timespec& t, long micros)
{
    // Carries whole seconds: 999500000 ns plus 750 us is 1000250000 ns, stored as one more second
    // and 250000 ns.
    t.tv_nsec += micros * 1000;
    while (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
}

void sleepUntil(const timespec& t)
{
    // The deadline is absolute, so an interrupted sleep can be repeated as it is without
    // lengthening the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) { }
}

} // namespace

pthread_mutex_t VeskFanSmartSocketAtTiny24::_runMutex = PTHREAD_MUTEX_INITIALIZER;

VeskFanSmartSocketAtTiny24::VeskFanSmartSocketAtTiny24(VeskBlinkingLed* output)
    : _output(output)
{
    start();
}

VeskFanSmartSocketAtTiny24::~VeskFanSmartSocketAtTiny24()
{
    {
        std::lock_guard<std::mutex> guard(_wakeMutex);
        _running = false;
    }
    _wake.notify_all();
    if (_started && !_detached)
        pthread_join(_thread, nullptr);
    _started = 0;
    // Comes after the join, so no running period can switch the fan on again.
    if (_output)
        _output->set(kFanOff);
}

int VeskFanSmartSocketAtTiny24::start()
{
    if (pthread_create(&_thread, nullptr, &VeskFanSmartSocketAtTiny24::threadMain, this) != 0) {
        VESK_LOG_ERROR("Error: VeskFanSmartSocketAtTiny24 pthread_create\n");
        return 0;
    }
    _started = 1;
    return 1;
}

void VeskFanSmartSocketAtTiny24::setEnabled(bool enabled)
{
    // Only stores the flag: a thread in its disabled pause notices it when that pause ends.
    _enabled = enabled;
}

void VeskFanSmartSocketAtTiny24::setSpeedLevel(int level)
{
    raiseLevelTo(std::min(level, kMaxLevel));
}

void VeskFanSmartSocketAtTiny24::raiseLevelTo(int level)
{
    int current = _level.load();
    // A failed exchange reloads current, so the loop ends once the level is stored or another
    // thread has raised it as far. The level therefore never falls.
    while (level > current && !_level.compare_exchange_weak(current, level)) { }
}

void* VeskFanSmartSocketAtTiny24::threadMain(void* object)
{
    // The pulse timing is the fan's: sleep with the least timer slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    pthread_mutex_lock(&_runMutex);
    static_cast<VeskFanSmartSocketAtTiny24*>(object)->run();
    pthread_mutex_unlock(&_runMutex);
    return nullptr;
}

void VeskFanSmartSocketAtTiny24::run()
{
    // Starts true so that a fan that begins disabled is still switched off once.
    bool driven = true;
    while (_running) {
        if (_enabled) {
            drivePeriod();
            driven = true;
            continue;
        }
        if (driven && _output)
            _output->set(kFanOff);
        if (driven)
            _periodCount = 0;
        driven = false;
        std::unique_lock<std::mutex> guard(_wakeMutex);
        _wake.wait_for(guard, std::chrono::milliseconds(VeskEnvironment::scaledMillis(kDisabledPauseMillis)),
            [this] { return !_running; });
    }
}

void VeskFanSmartSocketAtTiny24::drivePeriod()
{
    // Level 3 uses index 2, a high time of 250 us.
    long high = kHighMicros[std::clamp(_level.load(), 1, kMaxLevel) - 1];
    // Deadlines from the period's start keep the high-time share exact even
    // when a wake-up comes late.
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (_output)
        _output->set(kFanOn);
    timespec t = start;
    addMicros(t, high);
    sleepUntil(t);
    // At level 6 the high time fills the period, so the output stays on with no gap.
    if (high < kPeriodMicros) {
        if (_output)
            _output->set(kFanOff);
        t = start;
        addMicros(t, kPeriodMicros);
        sleepUntil(t);
    }
    // The step falls on period 120001, after about two minutes of running.
    if (++_periodCount > kPeriodsPerStep) {
        _periodCount = 0;
        raiseLevelTo(std::min(_level.load() + 1, kMaxLevel));
    }
}
