// veskResourceMan: keeps memory, disk and CPU temperature in bounds and
// publishes the system information.
#include "central/DbusGMainLoop.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/SystemdWatchdog.h"
#include "common/VeskEnvironment.h"
#include "supervisors/ResourceChecks.h"
#include "supervisors/SyncInfo.h"

int main(int argc, char** argv)
{
    VeskEnvironment::sleepMillis(10000);
    DbusGMainLoop::getInstance()->start();
    pSystemdWatchdog = new SystemdWatchdog();
    bool watchdogOn = pSystemdWatchdog->start();

    if (!DaemonMain::begin(argc, argv, "veskResourceMan"))
        return 0;

    // Created before the loop, so that both pointers shared through ResourceChecks.h are set by
    // the first call of checkResources.
    pSyncInfo = new SyncInfo();

    bool running = true;
    while (running) {
        // A pass lasts 30 s plus the checks, so the watchdog's limit has to be longer than that.
        // Once checkResources clears running, the loop ends without another kick.
        if (watchdogOn)
            pSystemdWatchdog->kick();
        long difference = 0;
        if (DaemonMain::memoryUsageChanged(difference))
            VESK_LOG_INFO("Mem usage changed:[%ld]bytes\n", difference);
        VeskEnvironment::sleepMillis(30000);
        checkResources(running);
    }
    return 0;
}
