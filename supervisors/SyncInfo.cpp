/*
 * Ties the resource manager to the central service. The constructor opens the connection,
 * registers the object for callbacks and starts a two-hour interval, whose expiries come back
 * through onPropertyUpdateTimeOut and drop the page cache. Failures of the service lead to the end
 * of the process through the two error callbacks.
 */
#include "supervisors/SyncInfo.h"

#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "common/VeskEnvironment.h"

#include <cstdlib>

namespace {
const int kCacheTimerId = 1;
const int kCachePeriodMillis = 7200000;
} // namespace

SyncInfo::SyncInfo()
{
    enableSignals();
    if (connect() == 1) {
        setInstance(this);
        getTimerInfoStore()->startInterval(kCacheTimerId, kCachePeriodMillis);
        registerWatchDog();
    }
}

SyncInfo::~SyncInfo()
{
    clearInstance(this);
}

// Without the central service the program cannot work: end with a failure
// status so that systemd restarts it.
void SyncInfo::onServiceNotReady()
{
    VESK_LOG_ERROR("onServiceNotReady\n");
    std::exit(1);
}

void SyncInfo::onServiceError()
{
    VESK_LOG_ERROR("onServiceError\n");
    endAfterServiceError();
}

int SyncInfo::onPropertyUpdateTimeOut(int appId, int timerId)
{
    // Timer ids are chosen per client, so the app id must match as well.
    if (appId == getAppId() && timerId == kCacheTimerId) {
        ProcessUtils::clearCache();
        VESK_LOG_INFO("ProcessUtils::clearCache()\n");
    }
    return 1;
}

void SyncInfo::prepareShutdown()
{
    getSystemInfoStore()->setWarmboot(true);
    signalTransportStopped();
    VeskEnvironment::sleepMillis(10000);
}
