/*
 * Runs the supervisor programs as real child processes and judges them from outside: by exit
 * status, captured output, the commands in the test root's journal and what they left on the
 * private bus. Input files are laid out under a TestRoot first, then the program starts with
 * shortened waits and the test waits for it to end by itself. What it published is read from the
 * bus afterwards.
 */
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

using namespace std::chrono_literals;

namespace {

// Runs a supervisor with its output captured under dir.
ChildProcess::Options captured(const std::string& timeScale, const std::string& dir)
{
    ChildProcess::Options options;
    // The scale shortens the program's own waits: at 0.01 a wait of 10 s takes 0.1 s.
    options.env = { { "VESK_TIME_SCALE", timeScale } };
    options.io = ChildProcess::Io::Capture;
    options.outputDir = dir;
    return options;
}

} // namespace

TEST(SupervisorOptions, HelpAndVersionEndAtOnce)
{
    TestRoot root;
    const std::regex banner(
        "This file was built with:\n\t\tDate:\t[^\n]+\n\t\tUser:\t[^\n]*\n\t\tVersion:\t1\\.0\n");
    for (const char* program : { "supervisors/veskWatchDog", "supervisors/veskResourceMan" }) {
        const ChildProcess::Options options = captured("0.001", root.dir());
        for (const char* option : { "--help", "-h" }) {
            // The first of the two options decides: --help ahead of --version prints nothing,
            // while the loop below puts --version first and gets the banner.
            ChildProcess daemon({ programPath(program), "--test", option, "--version" }, options);
            EXPECT_EQ(daemon.wait(10s), 0) << program << " " << option;
            EXPECT_EQ(daemon.output(), "") << program << " " << option;
        }
        for (const char* option : { "--version", "-v" }) {
            ChildProcess daemon({ programPath(program), option, "--help" }, options);
            EXPECT_EQ(daemon.wait(10s), 0) << program << " " << option;
            // The whole output must match, so extra lines fail. The user may be empty, but the
            // date needs at least one character.
            EXPECT_TRUE(std::regex_match(daemon.output(), banner)) << program << " " << option << "\n"
                                                                   << daemon.output();
        }
    }
}

TEST(VeskResourceManProcess, PublishesAndPowersOffWhenTooHot)
{
    PrivateBus& bus = PrivateBus::shared();
    bus.reset();
    TestRoot root;
    // Half of the memory is free, which gives the "RAM": 50 expected below. The temperature file
    // holds thousandths of a degree: 86000 is 86, above the limit of 80.
    root.writeFile("/proc/meminfo", "MemTotal: 1000000 kB\nMemFree: 500000 kB\n");
    root.writeFile("/sys/class/thermal/thermal_zone0/temp", "86000\n");
    ChildProcess daemon({ programPath("supervisors/veskResourceMan") }, captured("0.01", root.dir()));

    // The first check, 0.1 s + 0.3 s after start, powers the board off and ends the program.
    EXPECT_EQ(daemon.wait(15s), 0) << daemon.errors();
    EXPECT_EQ(root.journal(), "shutdown -P now\n");
    EXPECT_NE(daemon.errors().find("Temperature[86] exceeded CPU_TEMP_CRITICAL=[80]. Rebooting.."),
        std::string::npos);
    EXPECT_NE(daemon.errors().find("Mem usage changed:["), std::string::npos);
    auto journal = bus.journal();
    // Other signals may be in the journal too, so each one is searched for instead of comparing
    // the whole list.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "signal 608"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "signal 400"), journal.end());

    // The daemon has ended by now; the text is still there because the manager on the bus keeps
    // it.
    GVariant* reply = bus.call("org.vesk.Manager", "GetText", g_variant_new("(i)", 5), "(si)");
    ASSERT_NE(reply, nullptr);
    const char* text = nullptr;
    int length = 0;
    // With &s the text points into reply, so reply may be released only after the last use of
    // text.
    g_variant_get(reply, "(&si)", &text, &length);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"("RAM": 50, .*"CPUTemperature": 86 \}$)"))) << text;
    g_variant_unref(reply);
}
