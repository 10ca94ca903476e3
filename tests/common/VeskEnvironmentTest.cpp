/*
 * Checks how environment variables redirect the program for tests: file paths move under a root
 * directory, actions go to a journal, sleeps shrink and ports change. TestRoot sets up the root
 * and the dry run, so each test that removes one of these variables does so after creating it.
 * Values that cannot be used fall back to defaults.
 */
#include "common/VeskEnvironment.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(VeskEnvironment, PathsGoUnderTheRoot)
{
    TestRoot root;
    // Absolute paths get the root in front, with /proc/self kept as it is because it describes the
    // running process itself. Relative and empty paths pass through unchanged.
    struct {
        const char* boardPath;
        std::string expected;
    } cases[] = {
        { "/opt/vesk/config/x", root.dir() + "/opt/vesk/config/x" },
        { "/dev/watchdog", root.dir() + "/dev/watchdog" },
        { "/proc/meminfo", root.dir() + "/proc/meminfo" },
        { "/proc/self/statm", "/proc/self/statm" },
        { "relative/file", "relative/file" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VeskEnvironment::path(c.boardPath), c.expected) << c.boardPath;
    // A path already under the root is not prefixed twice.
    EXPECT_EQ(VeskEnvironment::path(root.dir() + "/dev/x"), root.dir() + "/dev/x");
}

TEST(VeskEnvironment, WithoutRootPathsAreTheBoardPaths)
{
    TestRoot root;
    unsetenv("VESK_ROOT");
    EXPECT_EQ(VeskEnvironment::path("/dev/watchdog"), "/dev/watchdog");
}

TEST(VeskEnvironment, DryRunJournalsInsteadOfActing)
{
    TestRoot root;
    EXPECT_TRUE(VeskEnvironment::isDryRun());
    EXPECT_TRUE(VeskEnvironment::journal("reboot"));
    EXPECT_TRUE(VeskEnvironment::journal("echo a\necho b"));
    // The line break inside the second entry became a blank, which keeps one line per entry.
    EXPECT_EQ(root.journal(), "reboot\necho a echo b\n");

    unsetenv("VESK_DRY_RUN");
    EXPECT_FALSE(VeskEnvironment::isDryRun());
    // False tells the caller that nothing was journalled and the action is to be carried out.
    EXPECT_FALSE(VeskEnvironment::journal("reboot"));
}

TEST(VeskEnvironment, TimeScaleAndPorts)
{
    struct {
        const char* value;
        // Only a positive number counts; anything else gives 1.0, which leaves times unscaled.
        double scale;
    } cases[] = { { "0.01", 0.01 }, { "2", 2.0 }, { "", 1.0 }, { "abc", 1.0 }, { "-1", 1.0 }, { "0", 1.0 } };
    for (const auto& c : cases) {
        setenv("VESK_TIME_SCALE", c.value, 1);
        EXPECT_DOUBLE_EQ(VeskEnvironment::timeScale(), c.scale) << c.value;
    }
    setenv("VESK_TIME_SCALE", "0.01", 1);
    EXPECT_EQ(VeskEnvironment::scaledMillis(30000), 300);
    unsetenv("VESK_TIME_SCALE");

    setenv("VESK_HTTP_PORT", "8080", 1);
    // Above 65535, so the default 443 applies.
    setenv("VESK_HTTPS_PORT", "99999", 1);
    EXPECT_EQ(VeskEnvironment::httpPort(), 8080);
    EXPECT_EQ(VeskEnvironment::httpsPort(), 443);
    unsetenv("VESK_HTTP_PORT");
    unsetenv("VESK_HTTPS_PORT");
    EXPECT_EQ(VeskEnvironment::httpPort(), 80);
}
