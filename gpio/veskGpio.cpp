// veskGpio: the hardware daemon. Owns the companion board, the sensors, the
// display, the fan, the buzzer and the status LEDs, and ties them to the
// central service through its client.
#include "gpio/VeskGpio.h"
#include "central/DbusGMainLoop.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/SystemdWatchdog.h"
#include "gpio/SmartSocketAtTiny24.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage[]
    = { "\nveskGpio.out -h  | --help ", "veskGpio.out -l  | --logs ", "veskGpio.out -v  | --version ",
          "veskGpio.out -d  | --no-dbus ", "veskGpio.out -s  | --no-signal ", "veskGpio.out -r  | --run_exit",
          "veskGpio.out -nl | --no_log", "veskGpio.out --test ", "veskGpio.out --disabled-oled\n" };

bool hasOption(int argc, char** argv, const char* longForm, const char* shortForm)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], longForm) == 0 || (shortForm && std::strcmp(argv[i], shortForm) == 0))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    DaemonMain::installStopHandlers();

    const DaemonMain::Options options = DaemonMain::parseOptions(argc, argv);
    if (options.help) {
        for (const char* line : kUsage)
            std::puts(line);
        return 0;
    }
    if (options.version) {
        DaemonMain::printBuildInfo();
        std::puts("\t\tBuild type::\tRelease");
        return 0;
    }
    const bool noDbus = hasOption(argc, argv, "--no-dbus", "-d");
    const bool noSignal = hasOption(argc, argv, "--no-signal", "-s");
    if (hasOption(argc, argv, "--no_log", "-nl"))
        Logger::getInstance()->setEnabled(false);
    else
        DaemonMain::begin(argc, argv, "veskGpio");

    VeskGpio* client = nullptr;
    if (!noDbus) {
        if (!noSignal)
            DbusGMainLoop::getInstance()->start();
        client = new VeskGpio(!noSignal);
    }

    SystemdWatchdog* watchdog = new SystemdWatchdog();
    const bool watchdogOn = watchdog->start();

    SmartSocketAtTiny24* device = new SmartSocketAtTiny24(client);
    if (client)
        client->setDevice(device);
    else
        device->start();

    while (DaemonMain::isRunning()) {
        if (options.test)
            DaemonMain::sleepMillis(3000);
        else
            DaemonMain::keepAlivePass(
                *watchdog, watchdogOn, 3000, "getSelfMemUsage::Mem usage changed=[%ld] bytes\n");
    }

    VESK_LOG_INFO("signal_callback_handler=[%d]\n", DaemonMain::stopSignal());
    // The client owns the device and deletes it first; without a client the
    // device is deleted here, so its threads stop and its outputs go low.
    if (client)
        delete client;
    else
        delete device;
    delete watchdog;
    DbusGMainLoop::destroyInstance();
    Logger::destroyInstance();
    return DaemonMain::stopSignal();
}
