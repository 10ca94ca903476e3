/*
 * Reports readiness to systemd and then keeps its watchdog fed. start() comes first, as it sets
 * the interval and the reference time that kick() measures against; kick() drops calls that come
 * too early.
 */
#include "common/SystemdWatchdog.h"

#include <systemd/sd-daemon.h>
#include <unistd.h>

SystemdWatchdog::SystemdWatchdog()
    : _lastNotification()
    , _interval(0)
{
}

bool SystemdWatchdog::start()
{
    _interval = 0;
    uint64_t period = 0;
    int enabled = sd_watchdog_enabled(0, &period);
    sd_notifyf(
        0, "READY=1\nSTATUS=Processing requests...\nMAINPID=%lu", static_cast<unsigned long>(getpid()));
    // In microseconds: a period of 30000000 gives 10000000, which leaves room for a late kick.
    if (enabled > 0)
        _interval = period / 3;
    _lastNotification = std::chrono::system_clock::now();
    return enabled > 0;
}

int64_t SystemdWatchdog::elapsedMicroseconds() const
{
    auto elapsed = std::chrono::system_clock::now() - _lastNotification;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000;
}

void SystemdWatchdog::kick()
{
    if (elapsedMicroseconds() < static_cast<int64_t>(_interval))
        return;
    sd_notify(0, "WATCHDOG=1");
    _lastNotification = std::chrono::system_clock::now();
}
