// veskRestful: keeps the hub registered with the cloud, its session and
// tokens fresh, follows the owner's account and sends e-mail and SMS.
#include "central/DbusGMainLoop.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "restful/VeskHttpBase.h"
#include "restful/VeskHttpClient.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

void printUsage()
{
    std::puts("veskHttpClient.out -h   --help ");
    std::puts("veskHttpClient.out -v  --version");
    std::puts("veskHttpClient.out --logs  --test ");
    std::fflush(stdout);
}

// The next integer of the test menu, -1 when none can be read; gives up
// when a stop is requested.
int readChoice()
{
    while (DaemonMain::isRunning()) {
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        int ready = ::poll(&input, 1, 200);
        if (ready < 0)
            continue;
        if (ready == 0)
            continue;
        int choice = -1;
        if (!(std::cin >> choice)) {
            if (std::cin.eof())
                DaemonMain::sleepMillis(1000);
            std::cin.clear();
            std::cin.ignore(1, '\n');
            return -1;
        }
        return choice;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    DaemonMain::installStopHandlers();
    if (DaemonMain::parseOptions(argc, argv).help) {
        printUsage();
        return 0;
    }
    DaemonMain::Program program { "veskRestful" };
    program.buildType = "Release";
    auto options = DaemonMain::begin(argc, argv, program);
    if (!options)
        return 0;

    DbusGMainLoop::getInstance()->start();
    VeskHttpClient* client = new VeskHttpClient();

    while (DaemonMain::isRunning()) {
        if (options->test) {
            std::printf(".........?..  ");
            std::fflush(stdout);
            int choice = readChoice();
            if (DaemonMain::isRunning())
                client->testSend(choice);
        } else if (DaemonMain::sleepMillis(1000)) {
            long difference = 0;
            if (DaemonMain::memoryUsageChanged(difference))
                VESK_LOG_INFO("Mem usage changed:[%ld]bytes", difference);
        }
    }

    // A request in flight ends at once; then the client stops its dispatch.
    VeskHttpBase::cancelAll();
    delete client;
    return DaemonMain::stopSignal();
}
