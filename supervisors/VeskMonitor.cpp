/*
 * Judges whether the watched daemons are alive: a heartbeat refills its app's countdown, and a
 * call of checkHeartbeats takes 10 s off until one falls below zero. Heartbeats arrive on the
 * dispatch thread while the caller polls from its own, so both use _countdowns under
 * _mutexCountdowns. The constructor fills it without the lock, before signals are enabled.
 */
#include "supervisors/VeskMonitor.h"

#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "common/VeskEnvironment.h"

#include <unistd.h>

namespace {
const int kCountdownSeconds = 120;
const int kPassSeconds = 10;
const int kStartupTimerId = 1;
} // namespace

VeskMonitor::VeskMonitor()
{
    // Filled before the dispatch thread can reach onAppHeartbeat.
    _watchedApps = { 3, 10, 9 };
    for (int appId : _watchedApps)
        _countdowns[appId] = kCountdownSeconds;
    // Looked up once, so adding or removing the file takes effect at the next start.
    _resetDisabled = ::access(VeskEnvironment::path("/opt/vesk/config/disable_reset.txt").c_str(), F_OK) == 0;
    enableSignals();
    if (connect() == 1)
        setInstance(this);
}

VeskMonitor::~VeskMonitor()
{
    clearInstance(this);
}

int VeskMonitor::onAppHeartbeat(int appId)
{
    if (_watchedApps.count(appId) == 0)
        return 0;
    std::lock_guard<std::mutex> lock(_mutexCountdowns);
    _countdowns[appId] = kCountdownSeconds;
    return 1;
}

int VeskMonitor::checkHeartbeats()
{
    std::lock_guard<std::mutex> lock(_mutexCountdowns);
    for (int appId : _watchedApps) {
        int& countdown = _countdowns[appId];
        countdown -= kPassSeconds;
        // From 120, the twelfth pass without a heartbeat reaches 0 and still counts as alive; the
        // thirteenth gives -10 and reports. The value stays negative, so later passes report again
        // until a heartbeat restores 120.
        if (countdown < 0) {
            VESK_LOG_INFO("Restart by App=[%s]. \n", appName(appId).c_str());
            return 1;
        }
    }
    return 0;
}

bool VeskMonitor::armStartupTimer(int milliseconds)
{
    if (milliseconds < 0)
        return false;
    getTimerInfoStore()->startTimeout(kStartupTimerId, milliseconds);
    return true;
}

int VeskMonitor::onPropertyUpdateTimeOut(int appId, int timerId)
{
    if (appId != getAppId())
        return 0;
    if (timerId == kStartupTimerId)
        getSystemInfoStore()->setWarmboot(false);
    return 1;
}

std::string VeskMonitor::appName(int appId)
{
    switch (appId) {
    case 2:
        return "httpclient";
    case 3:
        return "gpio";
    case 4:
        return "transport";
    case 5:
        return "network";
    case 6:
        return "httpd";
    default:
        return "unknow";
    }
}

int setKernelPanicPolicy()
{
    std::string panic = "echo 10 > " + VeskEnvironment::path("/proc/sys/kernel/panic");
    std::string oops = "echo 1 > " + VeskEnvironment::path("/proc/sys/kernel/panic_on_oops");
    ProcessUtils::runCommand(panic.c_str());
    ProcessUtils::runCommand(oops.c_str());
    return 0;
}
