#include "DaemonProcess.h"

#include "support/PrivateBus.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

TEST(SupervisorOptions, HelpAndVersionEndAtOnce)
{
    TestRoot root;
    const std::regex banner(
        "This file was built with:\n\t\tDate:\t[^\n]+\n\t\tUser:\t[^\n]*\n\t\tVersion:\t1\\.0\n");
    for (const char* program : { "supervisors/veskWatchDog", "supervisors/veskResourceMan" }) {
        std::vector<std::pair<std::string, std::string>> env = { { "VESK_TIME_SCALE", "0.001" } };
        for (const char* option : { "--help", "-h" }) {
            DaemonProcess daemon(programPath(program), { "--test", option, "--version" }, env, root.dir());
            EXPECT_EQ(daemon.waitExit(10000), 0) << program << " " << option;
            EXPECT_EQ(daemon.output(), "") << program << " " << option;
        }
        for (const char* option : { "--version", "-v" }) {
            DaemonProcess daemon(programPath(program), { option, "--help" }, env, root.dir());
            EXPECT_EQ(daemon.waitExit(10000), 0) << program << " " << option;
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
    root.writeFile("/proc/meminfo", "MemTotal: 1000000 kB\nMemFree: 500000 kB\n");
    root.writeFile("/sys/class/thermal/thermal_zone0/temp", "86000\n");
    DaemonProcess daemon(
        programPath("supervisors/veskResourceMan"), {}, { { "VESK_TIME_SCALE", "0.01" } }, root.dir());

    // The first check, 0.1 s + 0.3 s after start, powers the board off and ends the program.
    EXPECT_EQ(daemon.waitExit(15000), 0) << daemon.errors();
    EXPECT_EQ(root.journal(), "shutdown -P now\n");
    EXPECT_NE(daemon.errors().find("Temperature[86] exceeded CPU_TEMP_CRITICAL=[80]. Rebooting.."),
        std::string::npos);
    EXPECT_NE(daemon.errors().find("Mem usage changed:["), std::string::npos);
    auto journal = bus.journal();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "signal 608"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "signal 400"), journal.end());

    GVariant* reply = bus.call("org.vesk.Manager", "GetText", g_variant_new("(i)", 5), "(si)");
    ASSERT_NE(reply, nullptr);
    const char* text = nullptr;
    int length = 0;
    g_variant_get(reply, "(&si)", &text, &length);
    EXPECT_TRUE(std::regex_search(text, std::regex(R"("RAM": 50, .*"CPUTemperature": 86 \}$)"))) << text;
    g_variant_unref(reply);
}
