/*
 * Checks the process, system, permission and parsing helpers. Under a TestRoot, paths such as
 * /proc resolve to a private tree, and in a dry run commands are written to a journal instead of
 * being carried out. forReal lifts the dry run around code whose real effect is wanted. Other
 * tests compare results with the live system or with tables of input text.
 */
#include "common/ProcessUtils.h"
#include "common/ParseUtils.h"
#include "common/PermissionUtils.h"
#include "common/SystemInfoUtils.h"
#include "common/VeskEnvironment.h"
#include "support/TestRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Runs the body with VESK_DRY_RUN unset, so that commands are carried out.
template <typename Body> void forReal(Body body)
{
    // The value is copied because the pointer from getenv may no longer be valid after unsetenv.
    // An empty setting is treated like an absent one and is not put back.
    std::string saved = std::getenv("VESK_DRY_RUN") ? std::getenv("VESK_DRY_RUN") : "";
    unsetenv("VESK_DRY_RUN");
    body();
    if (!saved.empty())
        setenv("VESK_DRY_RUN", saved.c_str(), 1);
}

} // namespace

TEST(ProcessUtils, DryRunExecutesNothingAndJournalsEachAction)
{
    TestRoot root;
    // This has to be a fatal assertion: without a dry run, the calls below would really reboot or
    // shut down the machine.
    ASSERT_TRUE(VeskEnvironment::isDryRun());
    std::string file = root.dir() + "/touched";
    std::string touch = "touch " + file;
    EXPECT_EQ(ProcessUtils::runCommand(touch.c_str()), 0);
    EXPECT_EQ(ProcessUtils::runAndRead(("echo hi; touch " + file).c_str()), "");
    ProcessUtils::clearCache();
    ProcessUtils::systemReboot(false);
    EXPECT_EQ(ProcessUtils::shutdown(false), 0);
    EXPECT_EQ(ProcessUtils::shutdown(true), 0);
    EXPECT_FALSE(fs::exists(file));
    // The journal has one line per action in call order. shutdown(false) puts a sync in front of
    // its command, and shutdown(true) leaves it out.
    EXPECT_EQ(root.journal(),
        touch + "\necho hi; " + touch
            + "\nsync; echo 3 > /proc/sys/vm/drop_caches\nsync; reboot\nsync; shutdown -P now\nshutdown -P "
              "now\n");
}

TEST(ProcessUtils, CommandsRunWhenNotADryRun)
{
    TestRoot root;
    std::string file = root.dir() + "/touched";
    forReal([&] {
        EXPECT_EQ(ProcessUtils::runCommand(("touch " + file).c_str()), 0);
        // runCommand returns the raw wait status, as system does, so the exit code 3 has to be
        // taken out with WEXITSTATUS.
        EXPECT_EQ(WEXITSTATUS(ProcessUtils::runCommand("exit 3")), 3);
        EXPECT_EQ(ProcessUtils::runAndRead("printf 'a\\nb'"), "a\nb");
        EXPECT_EQ(ProcessUtils::runAndRead("true"), "");
    });
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(root.journal(), "");
}

TEST(ProcessUtils, ClearCacheWritesTheDropFile)
{
    TestRoot root;
    root.writeFile("/proc/sys/vm/drop_caches", "");
    forReal([&] {
        // Outside a dry run the 3 is written straight to the file under the root, not by the shell
        // line that a dry run journals.
        ProcessUtils::clearCache();
        EXPECT_EQ(root.readFile("/proc/sys/vm/drop_caches"), "3");
        fs::remove(root.path("/proc/sys/vm/drop_caches"));
        ProcessUtils::clearCache(); // logged, nothing else
    });
}

TEST(ProcessUtils, GetPidByNameReadsTheStatusFiles)
{
    TestRoot root;
    root.writeFile("/proc/1/status", "Name:\tsystemd\nPid:\t1\n");
    root.writeFile("/proc/42/status", "Name:\tveskGpio\nUmask:\t0022\nPid:\t42\n");
    // An empty status file, a process folder without one and a plain file in /proc must all be
    // passed over without ending the search.
    root.writeFile("/proc/43/status", "");
    fs::create_directories(root.path("/proc/44"));
    root.writeFile("/proc/meminfo", "MemTotal: 1 kB\n");

    bool found = true;
    // Part of a name is enough for a match. The Umask line in between shows that the number is
    // taken from the line labelled Pid, not from a fixed position.
    EXPECT_EQ(ProcessUtils::getPidByName("Gpio", found), 42);
    EXPECT_TRUE(found);
    EXPECT_EQ(ProcessUtils::getPidByName("veskHttpd", found), 0);
    EXPECT_FALSE(found);

    // The name matches but the number is unreadable, so the result is 0 with found still true.
    // Callers need the flag to tell this from no match.
    root.writeFile("/proc/42/status", "Name:\tveskGpio\nPid:\tnone\n");
    EXPECT_EQ(ProcessUtils::getPidByName("veskGpio", found), 0);
    EXPECT_TRUE(found);
}

TEST(ProcessUtils, ParseIPv4)
{
    struct {
        const char* text;
        uint32_t expected;
    } cases[] = {
        { "1.2.3.4", 0x01020304 },
        { "1.2.3", 0 },
        { "256.1.1.1", 0 },
        { "1..2.3", 0x01000203 },
        { "1.2.3.", 0x01020300 },
        { "1.2.3.4abc", 0x01020304 },
        { "", 0 },
        { "a.b.c.d", 0 },
        { "255.255.255.255", 0xFFFFFFFF },
        { "1.2.3.999", 0 },
        { "01.2.3.4", 0x01020304 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessUtils::parseIPv4(c.text), c.expected) << c.text;
}

TEST(ProcessUtils, IsPrivateAddress)
{
    for (const char* text : { "10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.1.1" })
        EXPECT_TRUE(ProcessUtils::isPrivateAddress(text)) << text;
    // 172.15 and 172.32 lie just outside the private block 172.16 to 172.31. Text that is no
    // address counts as not private.
    for (const char* text : { "172.32.0.1", "172.15.255.255", "0.0.0.0", "8.8.8.8", "192.169.0.1", "bad" })
        EXPECT_FALSE(ProcessUtils::isPrivateAddress(text)) << text;
}

TEST(ProcessUtils, MemoryUsageIsTheTotalSize)
{
    // statm counts pages, so its first two figures, total and resident size, are multiplied by the
    // page size to compare with bytes.
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    long page = sysconf(_SC_PAGESIZE);
    int usage = ProcessUtils::getMemoryUsage();
    EXPECT_GT(usage, resident * page);
    // Saturates at INT_MAX, which a sanitizer's reserved address space passes.
    EXPECT_NEAR(usage, std::min<long long>(static_cast<long long>(size) * page, INT_MAX), 64 * 1024 * 1024);
}

TEST(ProcessUtils, HostAndDirectory)
{
    char name[256] = {};
    // Leaving out the last byte of the zeroed buffer keeps the name terminated even if it is cut
    // short.
    gethostname(name, sizeof name - 1);
    EXPECT_EQ(ProcessUtils::getHostName(), name);
    std::string dir;
    EXPECT_EQ(ProcessUtils::getCurrentDir(dir), 1);
    EXPECT_EQ(dir, fs::current_path().string());
}

TEST(SystemInfoUtils, LoopbackInterface)
{
    std::string out = "stale";
    EXPECT_TRUE(SystemInfoUtils::getIpAddress("lo", out));
    EXPECT_EQ(out, "127.0.0.1");
    EXPECT_TRUE(SystemInfoUtils::getMacAddress("lo", out));
    EXPECT_EQ(out, "000000000000");
    // An unknown interface fails and also clears the output, so no address from an earlier call is
    // left behind.
    EXPECT_FALSE(SystemInfoUtils::getIpAddress("nosuch0", out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(SystemInfoUtils::getMacAddress("nosuch0", out));
    EXPECT_EQ(out, "");
}

TEST(SystemInfoUtils, SystemFigures)
{
    double total = 0, free = 0;
    EXPECT_EQ(SystemInfoUtils::getMemoryInfo(total, free), 0);
    EXPECT_GT(total, 0);
    EXPECT_LE(free, total);
    EXPECT_EQ(SystemInfoUtils::getSystemName(), "Linux");
    // Two seconds of slack cover the clock moving on between the two calls.
    EXPECT_NEAR(std::stol(SystemInfoUtils::getEpochString()), time(nullptr), 2);
    EXPECT_EQ(SystemInfoUtils::isRaspberryPi(),
        ProcessUtils::getHostName().find("raspberrypi") != std::string::npos);
}

TEST(PermissionUtils, AccessTests)
{
    TestRoot root;
    std::string file = root.dir() + "/f";
    std::ofstream(file) << "x";
    std::string missing = root.dir() + "/missing";

    EXPECT_TRUE(PermissionUtils::checkAccess(file.c_str()));
    // The message about a missing path goes to standard output, so the capture surrounds just this
    // call.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(PermissionUtils::checkAccess(missing.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), missing + " does not exist\n");

    EXPECT_TRUE(PermissionUtils::isReadable(file.c_str()));
    EXPECT_TRUE(PermissionUtils::isWritable(file.c_str()));
    EXPECT_FALSE(PermissionUtils::isReadable(missing.c_str()));
    EXPECT_FALSE(PermissionUtils::isWritable(missing.c_str()));

    EXPECT_EQ(PermissionUtils::makeAccessible(file.c_str()), 0);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // The mask removes the file type bits from st_mode. 0776 gives owner and group full access,
    // and others read and write.
    EXPECT_EQ(st.st_mode & 0777, 0776u);
    EXPECT_EQ(PermissionUtils::makeAccessible(missing.c_str()), -1);
}

TEST(ParseUtils, Pairs)
{
    std::string key = "stale", value = "stale";
    EXPECT_TRUE(ParseUtils::parseStringPair(R"("name":"vesk hub")", key, value));
    EXPECT_EQ(key, "name");
    EXPECT_EQ(value, "vesk hub");
    EXPECT_FALSE(ParseUtils::parseStringPair("no quotes", key, value));
    EXPECT_EQ(key, "");
    EXPECT_EQ(value, "");

    struct {
        const char* text;
        const char* key;
        int value;
    } ints[] = {
        { R"("n":42})", "n", 42 },
        { R"("n": -7)", "n", -7 },
        { R"("n":x)", "n", 0 },
        { R"("n":99999999999)", "n", 2147483647 },
        { "none", "", 0 },
    };
    for (const auto& c : ints) {
        // Starting from 5 shows that the number is always written: text without digits gives 0,
        // and 99999999999 is capped at the largest int.
        int number = 5;
        ParseUtils::parseIntPair(c.text, key, number);
        EXPECT_EQ(key, c.key) << c.text;
        EXPECT_EQ(number, c.value) << c.text;
    }

    bool flag = true;
    EXPECT_TRUE(ParseUtils::parseBoolPair(R"("on":TRUE)", key, flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(ParseUtils::parseBoolPair(R"("on":false)", key, flag));
    EXPECT_FALSE(flag);
    // The word true in the key must not decide the result; the 0 after the colon does.
    EXPECT_TRUE(ParseUtils::parseBoolPair(R"("true":0)", key, flag));
    EXPECT_EQ(key, "true");
    EXPECT_FALSE(flag);
}
