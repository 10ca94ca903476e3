#ifndef VESK_SUPERVISORS_VESKMONITOR_H
#define VESK_SUPERVISORS_VESKMONITOR_H

#include "central/DbusManagerClient.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

// The watchdog daemon's client: counts down the heartbeats of the watched
// daemons and clears the warm-boot flag once after start.
class VeskMonitor : public DbusManagerClient {
public:
    VeskMonitor();
    ~VeskMonitor() override;

    // A heartbeat of a watched app restores its countdown; 1 when watched.
    int onAppHeartbeat(int appId) override;
    // One pass: 1 when a watched app has run out of time, else 0.
    int checkHeartbeats();
    bool isResetDisabled() const { return _resetDisabled; }
    // Arms the one-shot timer 1 that clears the warm-boot flag.
    bool armStartupTimer(int milliseconds);
    int onPropertyUpdateTimeOut(int appId, int timerId) override;

    static std::string appName(int appId);

private:
    std::mutex _mutexCountdowns;
    std::map<int, int> _countdowns;
    bool _resetDisabled = false;
    std::set<int> _watchedApps;
};

// Lets the kernel reboot 10 s after a panic, and panic on an oops.
int setKernelPanicPolicy();

#endif
