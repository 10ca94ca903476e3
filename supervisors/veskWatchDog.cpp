// veskWatchDog: feeds the hardware watchdog while the watched daemons send
// heartbeats, so that the board resets when one of them falls silent.
#include "central/DbusGMainLoop.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "supervisors/VeskMonitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <iostream>

int main(int argc, char** argv)
{
    if (!DaemonMain::begin(argc, argv, "veskWatchDog"))
        return 0;

    DbusGMainLoop::getInstance()->start();
    setKernelPanicPolicy();
    VeskEnvironment::sleepMillis(10000);

    VeskMonitor monitor;
    monitor.armStartupTimer(120000);

    int device = ::open(VeskEnvironment::path("/dev/watchdog").c_str(), O_WRONLY | O_CLOEXEC);
    if (device < 0)
        return 1;

    for (;;) {
        if (monitor.checkHeartbeats() == 1 && !monitor.isResetDisabled()) {
            std::cout << "Has timeout. Watchdog will restart system." << true << std::endl;
        } else {
            const char zero = 0;
            if (::write(device, &zero, 1) != 1)
                return -1;
        }
        VeskEnvironment::sleepMillis(10000);
    }
}
