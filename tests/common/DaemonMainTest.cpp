/*
 * Tests the frame a daemon runs in: option parsing, the run flag, the sleeps that this flag cuts
 * short, and the pass of a keep-alive loop. A stop signal or requestStop clears the flag, a sleep
 * then returns false, and the loop around it ends. Tests that touch this process-wide state run
 * their body in a child, where the exit status 0 means success and another number tells which
 * check failed.
 */
#include "common/DaemonMain.h"
#include "common/SystemdWatchdog.h"

#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <climits>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

namespace {

// The pointers in argv lead into args, this function's own copy, so they are valid only until it
// returns. No null pointer follows the last one; the count alone marks the end.
DaemonMain::Options parse(std::vector<std::string> args, bool shortForms = true)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    return DaemonMain::parseOptions(static_cast<int>(argv.size()), argv.data(), shortForms);
}

// Runs body in a child process, so that the run flag and the signal
// dispositions of the test process stay untouched; the child's exit status
// is body's result.
int inChild(int (*body)())
{
    return ChildProcess(body).wait(std::chrono::seconds(30));
}

} // namespace

TEST(DaemonMain, ParsesTheCommonOptions)
{
    struct {
        std::vector<std::string> args;
        bool shortForms;
        // These are the expected flags; shortForms decides whether -h and -v are recognised at
        // all.
        bool test, logs, help, version;
    } cases[] = {
        { { "prog" }, true, false, false, false, false },
        { { "prog", "--test" }, true, true, false, false, false },
        { { "prog", "--logs", "--other" }, true, false, true, false, false },
        { { "prog", "-h" }, true, false, false, true, false },
        { { "prog", "-v" }, true, false, false, false, true },
        { { "prog", "-v" }, false, false, false, false, false },
        // The first of help and version wins, and parsing stops there.
        { { "prog", "--version", "--help", "--test" }, true, false, false, false, true },
        { { "prog", "--logs", "--help", "--version" }, true, false, true, true, false },
        // The program path is compared too.
        { { "--test" }, true, true, false, false, false },
    };
    for (const auto& c : cases) {
        DaemonMain::Options options = parse(c.args, c.shortForms);
        std::string where = c.args.back();
        EXPECT_EQ(options.test, c.test) << where;
        EXPECT_EQ(options.logs, c.logs) << where;
        EXPECT_EQ(options.help, c.help) << where;
        EXPECT_EQ(options.version, c.version) << where;
        EXPECT_EQ(options.toStandardError(), c.test || c.logs) << where;
    }
}

TEST(DaemonMain, BeginEndsTheProgramOnHelpAndVersionOnly)
{
    std::vector<std::string> help { "prog", "--help" }, version { "prog", "-v" };
    for (auto* args : { &help, &version }) {
        std::vector<char*> argv;
        for (auto& arg : *args)
            argv.push_back(arg.data());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(DaemonMain::begin(static_cast<int>(argv.size()), argv.data(), "prog"));
        std::string printed = testing::internal::GetCapturedStdout();
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix. The build line must open the version text and must not open the help text.
        EXPECT_EQ(printed.rfind("This file was built with:", 0) == 0, args == &version) << printed;
    }
}

TEST(DaemonMain, StopSignalClearsTheRunFlagAndWakesTheLoop)
{
    // The lambda captures nothing, since inChild takes a plain function pointer; results can leave
    // it only through the return value.
    int result = inChild([]() -> int {
        DaemonMain::installStopHandlers();
        raise(SIGCONT); // not a stop
        if (!DaemonMain::isRunning() || DaemonMain::stopSignal() != 0)
            return 1;
        // The signal arrives while the main thread is inside its sleep. It is sent to the process
        // and not to one thread, so the sleep has to end early whichever thread runs the handler.
        std::thread sender([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            kill(getpid(), SIGTERM);
        });
        auto start = std::chrono::steady_clock::now();
        bool running = DaemonMain::sleepMillis(20000);
        auto slept = std::chrono::steady_clock::now() - start;
        sender.join();
        if (running || DaemonMain::isRunning())
            return 2;
        // The sleep asks for 20 s and should end after about 0.1 s; the limit of 5 s leaves room
        // for a slow machine.
        if (slept > std::chrono::seconds(5))
            return 3;
        if (DaemonMain::stopSignal() != SIGTERM)
            return 4;
        // Once stopped, sleeps return at once.
        return DaemonMain::sleepMicros(20000000) ? 5 : 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(DaemonMain, RequestStopEndsTheKeepAliveLoop)
{
    int result = inChild([]() -> int {
        std::thread stopper([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            DaemonMain::requestStop();
        });
        auto start = std::chrono::steady_clock::now();
        while (DaemonMain::sleepMillis(20000)) { }
        auto slept = std::chrono::steady_clock::now() - start;
        stopper.join();
        if (slept > std::chrono::seconds(5))
            return 1;
        // A stop by request leaves the signal number at 0, which tells it apart from a stop by
        // signal.
        return DaemonMain::stopSignal() == 0 ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
}

TEST(DaemonMain, MemoryUsageIsReportedWholeFirstThenOnlyOnChange)
{
    int result = inChild([]() -> int {
        long first = 0;
        if (!DaemonMain::memoryUsageChanged(first) || first <= 0)
            return 1;
        // Nothing that could enlarge the program may happen between the two calls, or the second
        // would rightly report a change.
        long again = 0;
        if (DaemonMain::memoryUsageChanged(again))
            return 2;
        // The size saturates at INT_MAX (as with a sanitizer's reserved
        // address space): growth cannot show.
        if (first == INT_MAX)
            return 0;
        // Mapping 64 MiB grows the program size by at least that much.
        std::vector<char> block(64 << 20);
        // 64 << 20 is 67108864 bytes, too much for the allocator to serve from small freed pieces,
        // so the program size has to rise.
        long grown = 0;
        if (!DaemonMain::memoryUsageChanged(grown) || grown < (64 << 20))
            return 3;
        // Using block here keeps it in place until the size has been measured; it is never empty,
        // so 4 is not expected.
        return block.empty() ? 4 : 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(DaemonMain, KeepAlivePassSleepsThePauseWhenTheWatchdogQueryFails)
{
    int result = inChild([]() -> int {
        // The environment has to be set before start is called. systemd passes the watchdog
        // interval in WATCHDOG_USEC; with text that is no number there is no interval to derive a
        // pause from, so the 100 ms handed to keepAlivePass must apply.
        unsetenv("NOTIFY_SOCKET");
        unsetenv("VESK_TIME_SCALE");
        setenv("WATCHDOG_USEC", "not-a-number", 1);
        SystemdWatchdog watchdog;
        bool on = watchdog.start();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i)
            DaemonMain::keepAlivePass(watchdog, on, 100, "%ld\n");
        auto took = std::chrono::steady_clock::now() - start;
        // Three pauses of 100 ms take about 300 ms, and 10 ms are allowed for rounding. If one
        // pass skipped its pause, only about 200 ms would go by and the check would fail.
        return took >= std::chrono::milliseconds(290) ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}
