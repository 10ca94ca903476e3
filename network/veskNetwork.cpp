// veskNetwork: decides how the hub is online. It scans for Wi-Fi networks,
// offers its own hotspot with a captive DNS, joins the owner's network
// through ConnMan and watches the internet connection.
#include "central/DbusGMainLoop.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/SystemdWatchdog.h"
#include "network/Controller.h"
#include "network/connman/ConnmanCommon.h"

#include <csignal>
#include <iostream>
#include <string>
#include <thread>

namespace {

Controller* pController = nullptr;
SystemdWatchdog* pSystemdWatchdog = nullptr;

void createController()
{
    pController = new Controller();
}

// One decimal integer from standard input; -1 at its end or when the line
// holds no number.
int readModeFromConsole()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return -1;
    try {
        size_t used = 0;
        int mode = std::stoi(line, &used);
        return mode;
    } catch (const std::exception&) {
        return -1;
    }
}

void serviceTick(bool watchdogEnabled)
{
    if (watchdogEnabled)
        pSystemdWatchdog->kick();
    long difference = 0;
    if (DaemonMain::memoryUsageChanged(difference))
        VESK_LOG_INFO("Mem usage changed:[%ld]bytes\n", difference);
}

void releaseGlobals()
{
    delete pController;
    pController = nullptr;
    delete pSystemdWatchdog;
    pSystemdWatchdog = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    auto options = DaemonMain::begin(argc, argv, "veskNetwork");
    if (!options)
        return 0;
    DaemonMain::sleepMillis(5000);
    DaemonMain::installStopHandlers({ SIGINT, SIGQUIT, SIGTERM });
    // A stop cancels the ConnMan calls in flight, so that no connect holds
    // up the shutdown.
    std::thread stopWatcher([] {
        while (DaemonMain::sleepMicros(3600ULL * 1000000))
            ;
        ConnmanCalls::cancelAll();
    });
    DbusGMainLoop::getInstance()->start();

    createController();
    if (options->test)
        pController->setTestMode();
    pSystemdWatchdog = new SystemdWatchdog();
    bool watchdogEnabled = pSystemdWatchdog->start();
    if (DaemonMain::isRunning())
        pController->checkTechnologies();

    while (DaemonMain::isRunning()) {
        if (!pController->isTestMode()) {
            pController->step();
            serviceTick(watchdogEnabled);
        } else if (!pController->selectMode(readModeFromConsole())) {
            // The end of the console session leaves the program at once.
            stopWatcher.detach();
            return 0;
        }
    }

    stopWatcher.join();
    ConnmanCalls::resume();
    releaseGlobals();
    return DaemonMain::stopSignal();
}
