#ifndef VESK_COMMON_SYSTEMDWATCHDOG_H
#define VESK_COMMON_SYSTEMDWATCHDOG_H

#include <chrono>
#include <cstdint>

// Readiness and keep-alive notifications to systemd. Outside systemd, or
// without a notification socket, the notifications do nothing.
class SystemdWatchdog {
public:
    SystemdWatchdog();
    virtual ~SystemdWatchdog() = default;

    // Sends readiness and computes the kick interval (a third of systemd's
    // watchdog period). True when systemd's watchdog is on; a failed query
    // counts as off, so the caller sleeps its own pause instead of a zero
    // interval.
    bool start();

    // Sends "WATCHDOG=1" when at least one interval has passed since the
    // last notification.
    void kick();

    int64_t elapsedMicroseconds() const;
    uint64_t getInterval() const { return _interval; }

private:
    std::chrono::system_clock::time_point _lastNotification;
    uint64_t _interval;
};

#endif
