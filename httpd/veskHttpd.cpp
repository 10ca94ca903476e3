// veskHttpd: the local web portal and the REST API under "/api/v1".
#include "central/DbusGMainLoop.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/SystemdWatchdog.h"
#include "common/VeskEnvironment.h"
#include "httpd/WebServer.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Sets the wait of the main loop only while no watchdog interval does.
const long kPauseMillis = 3000;
const char kUsage[] = "veskHttpd.out -h --help \nveskHttpd.out -v --version\n"
                      "veskHttpd.out --logs  --test  --start\nveskHttpd.out  --start\n";

// The signal handlers only pass the signal number to the main loop.
int gSignalPipe[2] = { -1, -1 };

void onSignal(int signalNumber)
{
    // write() may overwrite errno, and a signal can land between a failed call and the test of its
    // errno in the interrupted code.
    int saved = errno;
    unsigned char number = static_cast<unsigned char>(signalNumber);
    ssize_t written = ::write(gSignalPipe[1], &number, 1);
    (void)written;
    errno = saved;
}

bool installSignalHandlers()
{
    // The pipe has to exist before the first handler is installed. With non-blocking ends a full
    // pipe loses the byte instead of hanging the handler, and a read of an empty pipe returns at
    // once.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : { SIGINT, SIGQUIT, SIGTERM, SIGCONT })
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

// Waits up to the given time for a signal; 0 when none came.
int waitSignal(long millis)
{
    pollfd wake { gSignalPipe[0], POLLIN, 0 };
    // poll() is not resumed by SA_RESTART: a signal handled on this thread makes it fail with
    // EINTR and the result is 0, but the byte stays in the pipe, so the next wait returns it
    // immediately.
    if (::poll(&wake, 1, static_cast<int>(millis)) <= 0)
        return 0;
    unsigned char number = 0;
    return ::read(gSignalPipe[0], &number, 1) == 1 ? number : 0;
}

bool hasArgument(int argc, char** argv, const char* option)
{
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Requests are served by a pool of worker threads.
    DaemonMain::useOneMallocArena();
    // "-v" asks for the usage and "-h" for the build lines.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-h") == 0) {
            DaemonMain::printBuildInfo(true, "Release");
            return 0;
        }
    }
    // Done ahead of the remaining start-up, so that a signal arriving meanwhile waits in the pipe
    // until the loop reads it.
    if (!installSignalHandlers())
        return 1;
    DaemonMain::Program program { "veskHttpd" };
    program.shortForms = false;
    if (!DaemonMain::begin(argc, argv, program))
        return 0;
    bool startNow = hasArgument(argc, argv, "--start");

    DbusGMainLoop::getInstance()->start();
    auto web = std::make_unique<WebServer>();
    if (!web->begin())
        return 1;
    auto watchdog = std::make_unique<SystemdWatchdog>();
    bool watchdogOn = watchdog->start();
    // Without "--start" the process still enters the loop, and a later SIGCONT starts the server.
    if (startNow)
        web->startServer();

    int stopSignal = 0;
    while (stopSignal == 0) {
        if (watchdogOn)
            watchdog->kick();
        // poll() takes milliseconds, so the interval is divided by 1000: 5000000 gives a wait of
        // 5000. This wait also spaces the kicks, so lengthening it delays them.
        long pause = watchdogOn && watchdog->getInterval() > 0
            ? static_cast<long>(watchdog->getInterval() / 1000)
            : VeskEnvironment::scaledMillis(kPauseMillis);
        int signalNumber = waitSignal(pause);
        if (signalNumber == SIGCONT) {
            std::printf("Caught signal %d\n", signalNumber);
            std::fflush(stdout);
            web->startServer();
        } else if (signalNumber != 0) {
            std::printf("Caught signal %d\n", signalNumber);
            std::fflush(stdout);
            stopSignal = signalNumber;
        }
        long difference = 0;
        if (DaemonMain::memoryUsageChanged(difference))
            VESK_LOG_INFO("Mem usage changed:[%ld]bytes\n", difference);
    }
    web->stopServer();
    web.reset();
    watchdog.reset();
    // The exit status is the signal number, for example 15 after SIGTERM.
    return stopSignal;
}
