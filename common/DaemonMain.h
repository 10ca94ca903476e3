#ifndef VESK_COMMON_DAEMONMAIN_H
#define VESK_COMMON_DAEMONMAIN_H

#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <optional>

class SystemdWatchdog;

// What the daemons' main functions share: the common options, the build
// banner, the stop signals with the run flag, and the keep-alive loop.
class DaemonMain {
public:
    virtual ~DaemonMain() = default;

    struct Options {
        bool test = false; // "--test"
        bool logs = false; // "--logs"
        bool help = false; // "--help", "-h"
        bool version = false; // "--version", "-v"
        bool toStandardError() const { return test || logs; }
    };

    // Compares every argument, the program path included, in turn and stops
    // at the first help or version option, so at most one of them is set.
    // Other arguments are ignored; without shortForms "-h" and "-v" are too.
    static Options parseOptions(int argc, char** argv, bool shortForms = true);

    // What a program shows of itself on help and version.
    struct Program {
        const char* name; // also the name of its log
        const char* usage = nullptr; // printed as it stands on help
        bool bannerUser = true; // the banner's "User:" line
        const char* buildType = nullptr; // a "Build type::" line after the version when set
        bool shortForms = true; // "-h" and "-v"
        bool logging = true; // set up the program's logging
    };

    // The start every program shares: parses the common options, answers
    // help (the usage text) and version (the build banner), and sets up the
    // logging under the program's name. Empty when the program should end
    // with 0.
    static std::optional<Options> begin(int argc, char** argv, const Program& program);
    static std::optional<Options> begin(int argc, char** argv, const char* programName)
    {
        return begin(argc, argv, Program { programName });
    }

    // "This file was built with:" followed by the date, user and version lines
    // (and the build type when given).
    static void printBuildInfo(bool withUser = true, const char* buildType = nullptr);

    // Handlers that only clear the run flag and wake the main loop; the
    // teardown belongs to main. SIGCONT is no stop signal.
    static void installStopHandlers(std::initializer_list<int> signals = { SIGINT, SIGQUIT, SIGTERM });
    static bool isRunning();
    // Clears the run flag and wakes a sleeping main loop.
    static void requestStop();
    // The signal that cleared the run flag, 0 when none did.
    static int stopSignal();

    // Sleep the given time, or less when a stop is requested; true while the
    // run flag is still set. sleepMillis is a pause of the daemon's own and
    // is scaled by VESK_TIME_SCALE; sleepMicros (systemd's interval) is not.
    static bool sleepMillis(long millis);
    static bool sleepMicros(uint64_t micros);

    // The change of the program size (ProcessUtils::getMemoryUsage) since the
    // last call that saw a change; the first call gives the whole size.
    // False when unchanged or unreadable.
    static bool memoryUsageChanged(long& difference);

    // One pass of the keep-alive loop: with systemd's watchdog on, kick it
    // and sleep one interval, else sleep pauseMillis; then log the program
    // size change with memoryFormat (one "%ld") when there is one.
    static void keepAlivePass(
        SystemdWatchdog& watchdog, bool watchdogOn, long pauseMillis, const char* memoryFormat);
    // keepAlivePass while the run flag is set.
    static void runKeepAliveLoop(
        SystemdWatchdog& watchdog, bool watchdogOn, long pauseMillis, const char* memoryFormat);

    // One malloc arena for every thread. With an arena per thread, memory
    // freed after a request stays in the arena of the thread that served it
    // and the resident size creeps up as the work moves between threads.
    // Call before the program starts any thread.
    static void useOneMallocArena();
};

#endif
