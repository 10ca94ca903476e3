// veskTransport: the hub's live websocket session with its cloud node.
#include "central/DbusGMainLoop.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/SystemdWatchdog.h"
#include "transport/daemon/VeskClient.h"
#include "transport/daemon/VeskGateway.h"
#include "transport/daemon/VeskHeartBeat.h"
#include "transport/daemon/VeskReceiver.h"
#include "transport/daemon/VeskSender.h"
#include "transport/daemon/VeskServer.h"
#include "transport/device/VeskController.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

namespace {

const char* const kUsage = "veskTransport.out -h \n"
                           "veskTransport.out. --help \n"
                           "veskTransport.out --logs \n"
                           "veskTransport.out --test \n"
                           "veskTransport.out  --version\n";

// How long the orderly stop may take before the process ends anyway (a
// connect to a node that never answers must not hold it).
const auto kStopLimit = std::chrono::milliseconds(900);

void printLocaleHint()
{
    std::puts("export LANG=LANG=en_US.UTF-8");
    const char* lang = std::getenv("LANG");
    if (lang && std::strcmp(lang, "en_US.UTF-8") == 0)
        std::puts("Locale values: https://www.gnu.org/software/libc/manual/html_node/Locale-Names.html");
    std::fflush(stdout);
}

// True when standard input has something to read within a short while.
bool inputReady()
{
    // Waits up to 200 ms, so the test loop in main still sees a stop request soon after it comes.
    // A signal that interrupts poll gives -1, which counts as no input.
    pollfd input { STDIN_FILENO, POLLIN, 0 };
    return ::poll(&input, 1, 200) > 0;
}

struct Objects {
    VeskGateway* gateway = nullptr;
    VeskHeartBeat* heartBeat = nullptr;
    VeskSender* sender = nullptr;
    VeskReceiver* receiver = nullptr;
    VeskClient* client = nullptr;
    VeskServer* server = nullptr;
    VeskController* controller = nullptr;

    void release()
    {
        // The session ends first, then the hub stops handing out events,
        // then the observers go.
        heartBeat->detach();
        gateway->stop();
        // Reverse order of dependence: server and client were given the controller, the controller
        // was built on the heart beat, and the observers were built on the gateway, which
        // therefore goes last.
        delete server;
        delete client;
        delete sender;
        delete receiver;
        delete controller;
        delete heartBeat;
        delete gateway;
    }
};

} // namespace

int main(int argc, char** argv)
{
    DaemonMain::useOneMallocArena();
    printLocaleHint();
    DaemonMain::installStopHandlers();
    // Help and version are answered here, before begin, the watchdog and the D-Bus loop are
    // reached, so they leave nothing to stop. The first match in argument order wins.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            DaemonMain::printBuildInfo();
            return 0;
        }
    }
    DaemonMain::Program program { "veskTransport" };
    program.shortForms = false;
    auto options = DaemonMain::begin(argc, argv, program);
    if (!options)
        return 0;

    SystemdWatchdog* watchdog = new SystemdWatchdog();
    const bool watchdogOn = watchdog->start();
    DbusGMainLoop::getInstance()->start();

    Objects objects;
    objects.gateway = new VeskGateway();
    objects.heartBeat = new VeskHeartBeat(objects.gateway);
    // In test mode step 0 runs while only the gateway and the heart beat exist; step 1 runs from
    // the loop below, once everything is wired.
    if (options->test)
        objects.heartBeat->runTestStep(0);
    objects.sender = new VeskSender(objects.gateway);
    objects.receiver = new VeskReceiver(objects.gateway);
    objects.client = new VeskClient(objects.gateway);
    objects.server = new VeskServer(objects.gateway);
    objects.controller = new VeskController(objects.heartBeat);
    objects.server->setController(objects.controller);
    objects.client->setController(objects.controller);
    objects.client->setDbusClient(objects.heartBeat);
    // Comes after the controller has been given to both server and client, so that neither lacks
    // it once the heart beat starts its work.
    objects.heartBeat->begin();

    while (DaemonMain::isRunning()) {
        if (options->test) {
            if (inputReady())
                objects.heartBeat->runTestStep(1);
        } else {
            DaemonMain::keepAlivePass(*watchdog, watchdogOn, 3000, "Mem usage changed:[%ld]bytes\n");
        }
    }

    VESK_LOG_INFO("signal_callback_handler  [%d]\n", DaemonMain::stopSignal());
    // The stop runs on its own thread so that main can give up waiting after 900 ms. The task
    // holds objects by reference, which works because main either joins the thread or ends the
    // process before that frame goes away.
    std::packaged_task<void()> stop([&objects] { objects.release(); });
    std::future<void> stopped = stop.get_future();
    std::thread stopper(std::move(stop));
    if (stopped.wait_for(kStopLimit) != std::future_status::ready) {
        VESK_LOG_ERROR("stop did not end in time: leaving now\n");
        std::fflush(nullptr);
        // Returning here would destroy a thread that is still joinable, which calls
        // std::terminate, and would run static destructors while release may still be using those
        // objects. _Exit skips both, so the streams are flushed by hand just before.
        std::_Exit(DaemonMain::stopSignal());
    }
    // The task has finished by now, so the join is short. The watchdog, the D-Bus loop and then
    // the logger go only after it, because release may need them until its end.
    stopper.join();
    delete watchdog;
    DbusGMainLoop::destroyInstance();
    Logger::destroyInstance();
    return DaemonMain::stopSignal();
}
