/*
 * Gives daemons their common frame: options and start-up, stopping by signal, sleeps that a stop
 * can end, and a keep-alive loop. A program calls begin first and ends if it gets nothing back,
 * then installs its stop handlers and works while isRunning. A signal or requestStop clears the
 * shared running flag and writes to a pipe on which the sleeps wait. Nothing here sets the flag
 * again, so a stop is final.
 */
#include "common/DaemonMain.h"

#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "common/SystemdWatchdog.h"
#include "common/VeskEnvironment.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#ifndef VESK_BUILD_USER
#define VESK_BUILD_USER "unknown"
#endif

namespace {

std::atomic<bool> gRunning { true };
std::atomic<int> gStopSignal { 0 };
// Self-pipe: a stop writes one byte, which wakes every sleep for good.
int gWakePipe[2] = { -1, -1 };
std::once_flag gWakePipeOnce;
long gLastMemoryUsage = 0;

// Has to run before a handler can fire, since call_once is not allowed inside one. If the pipe
// can't be made, both ends are -1 and sleepFor falls back to nanosleep.
void ensureWakePipe()
{
    std::call_once(gWakePipeOnce, [] {
        if (::pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
            gWakePipe[0] = gWakePipe[1] = -1;
    });
}

// Async-signal-safe.
void stopNow()
{
    // Cleared before the write, so a sleeper woken by the byte already sees false.
    gRunning = false;
    if (gWakePipe[1] >= 0) {
        char byte = 0;
        // The byte is not read back, which keeps the pipe readable. The write end is non-blocking,
        // so even a full pipe can't hang a signal handler.
        ssize_t written = ::write(gWakePipe[1], &byte, 1);
        (void)written;
    }
}

void onStopSignal(int signalNumber)
{
    // write may change errno, which the interrupted code may be about to read.
    int saved = errno;
    gStopSignal = signalNumber;
    stopNow();
    errno = saved;
}

bool sleepFor(std::chrono::microseconds duration)
{
    ensureWakePipe();
    // The end is fixed once, so a sleep cut short by some other signal goes on with the remaining
    // time only.
    auto end = std::chrono::steady_clock::now() + duration;
    while (gRunning) {
        auto left
            = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Whole seconds and the rest in nanoseconds: 1500000 microseconds become 1 s and 500000000
        // ns.
        timespec timeout { static_cast<time_t>(left.count() / 1000000),
            static_cast<long>(left.count() % 1000000) * 1000 };
        if (gWakePipe[0] < 0) {
            ::nanosleep(&timeout, nullptr);
            continue;
        }
        pollfd wake { gWakePipe[0], POLLIN, 0 };
        // Above 0 means a stop. 0 (time over) and -1 (interrupted) go back to the loop, which
        // checks the flag and the time left.
        if (::ppoll(&wake, 1, &timeout, nullptr) > 0)
            break;
    }
    return gRunning;
}

} // namespace

DaemonMain::Options DaemonMain::parseOptions(int argc, char** argv, bool shortForms)
{
    Options options;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--test") == 0)
            options.test = true;
        else if (std::strcmp(arg, "--logs") == 0)
            options.logs = true;
        else if (std::strcmp(arg, "--help") == 0 || (shortForms && std::strcmp(arg, "-h") == 0))
            options.help = true;
        else if (std::strcmp(arg, "--version") == 0 || (shortForms && std::strcmp(arg, "-v") == 0))
            options.version = true;
        // Later arguments are not looked at, so "--help --test" leaves test false.
        if (options.help || options.version)
            break;
    }
    return options;
}

// nullopt means that help or version was asked for and the program should end; logging has not
// been set up then.
std::optional<DaemonMain::Options> DaemonMain::begin(int argc, char** argv, const Program& program)
{
    Options options = parseOptions(argc, argv, program.shortForms);
    if (options.help) {
        if (program.usage) {
            std::fputs(program.usage, stdout);
            std::fflush(stdout);
        }
        return std::nullopt;
    }
    if (options.version) {
        printBuildInfo(program.bannerUser, program.buildType);
        return std::nullopt;
    }
    if (program.logging)
        Logger::setupProgramLogging(program.name, options.toStandardError());
    return options;
}

void DaemonMain::printBuildInfo(bool withUser, const char* buildType)
{
    std::puts("This file was built with:");
    std::printf("\t\tDate:\t%s\n", __DATE__ " " __TIME__);
    if (withUser)
        std::printf("\t\tUser:\t%s\n", VESK_BUILD_USER);
    std::printf("\t\tVersion:\t%d.%d\n", 1, 0);
    if (buildType)
        std::printf("\t\tBuild type::\t%s\n", buildType);
    std::fflush(stdout);
}

void DaemonMain::installStopHandlers(std::initializer_list<int> signals)
{
    ensureWakePipe();
    struct sigaction action { };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls such as read resume by themselves. ppoll is not restarted despite this
    // flag, hence the loop in sleepFor.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : signals)
        ::sigaction(signalNumber, &action, nullptr);
}

bool DaemonMain::isRunning()
{
    return gRunning;
}

void DaemonMain::requestStop()
{
    ensureWakePipe();
    stopNow();
}

int DaemonMain::stopSignal()
{
    return gStopSignal;
}

bool DaemonMain::sleepMillis(long millis)
{
    // Scaled by VeskEnvironment, unlike sleepMicros, which waits the time exactly as given.
    return sleepFor(std::chrono::microseconds(VeskEnvironment::scaledMillis(millis) * 1000));
}

bool DaemonMain::sleepMicros(uint64_t micros)
{
    return sleepFor(std::chrono::microseconds(static_cast<int64_t>(micros)));
}

// The first reading is compared with 0, so its whole size is reported as the difference. A
// negative reading keeps the old base for the next call.
bool DaemonMain::memoryUsageChanged(long& difference)
{
    long size = ProcessUtils::getMemoryUsage();
    if (size < 0 || size == gLastMemoryUsage)
        return false;
    difference = size - gLastMemoryUsage;
    gLastMemoryUsage = size;
    return true;
}

// The kick comes before the sleep, so the watchdog hears from the program at the start of each
// pass. memoryFormat receives one long, the difference.
void DaemonMain::keepAlivePass(
    SystemdWatchdog& watchdog, bool watchdogOn, long pauseMillis, const char* memoryFormat)
{
    if (watchdogOn)
        watchdog.kick();
    if (watchdogOn && watchdog.getInterval() > 0)
        sleepMicros(watchdog.getInterval());
    else
        sleepMillis(pauseMillis);
    long difference = 0;
    if (memoryUsageChanged(difference))
        VESK_LOG_INFO(memoryFormat, difference);
}

void DaemonMain::runKeepAliveLoop(
    SystemdWatchdog& watchdog, bool watchdogOn, long pauseMillis, const char* memoryFormat)
{
    while (isRunning())
        keepAlivePass(watchdog, watchdogOn, pauseMillis, memoryFormat);
}

void DaemonMain::useOneMallocArena()
{
    // glibc otherwise adds arenas as threads allocate, which costs memory. One arena saves that
    // but makes threads share its lock; call this before starting threads.
    mallopt(M_ARENA_MAX, 1);
}
