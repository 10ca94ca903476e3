// veskMulticast: answers the desktop applications that announce themselves
// on the home network with the hub's device information.
#include "central/DbusGMainLoop.h"
#include "common/DaemonMain.h"
#include "common/HttpLibraryPool.h"
#include "common/SystemdWatchdog.h"
#include "multicast/Multicast.h"

#include <memory>

int main(int argc, char** argv)
{
    DaemonMain::installStopHandlers();
    DaemonMain::Program program { "veskMulticast" };
    program.usage = "veskMulticast.out -h   --help \n"
                    "veskMulticast.out -v  --version\n"
                    "veskMulticast.out --logs  --test \n";
    program.bannerUser = false;
    program.buildType = "Release";
    if (!DaemonMain::begin(argc, argv, program))
        return 0;

    SystemdWatchdog watchdog;
    bool watchdogOn = watchdog.start();
    // Posts go to the few peers of one home network: two threads are plenty.
    HttpLibraryPool::start(2);

    DbusGMainLoop::getInstance()->start();
    auto multicast = std::make_unique<Multicast>();
    while (DaemonMain::isRunning()) {
        multicast->step();
        DaemonMain::keepAlivePass(watchdog, watchdogOn, 1000, "Mem usage changed:[%ld]bytes\n");
    }
    multicast.reset();
    return 0;
}
