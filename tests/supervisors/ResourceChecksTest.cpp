/*
 * Checks one pass of the resource supervision at a time against faked system files and a private
 * bus. The fixture writes memory and temperature figures under a test root, fills a small tmpfs to
 * set the free disk share, and then calls checkResources() while capturing its log. Results are
 * read from three places: the texts and items in SyncInfo, the signals in the bus journal, and the
 * dry-run journal, which lists shell commands in place of their execution. SetUp order matters,
 * since the mount has to precede the files and the main loop has to run before SyncInfo is
 * created. Tests that need an exact disk share skip themselves when mounting is not permitted.
 */
#include "supervisors/ResourceChecks.h"

#include "central/DbusGMainLoop.h"
#include "common/Logger.h"
#include "records/JsonSystemInfo.h"
#include "supervisors/SyncInfo.h"

#include "support/PrivateBus.h"
#include "support/TestRoot.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The tests mount small file systems. In a mount namespace of this process's
// own, taken before any thread starts, no mount outlives the process, even
// when it is killed halfway through a test.
[[maybe_unused]] const bool gPrivateMounts
    = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;

// The checks against the manager service, with the root folder on a small
// file system of its own (tmpfs) so that the free disk share can be set.
class ResourceChecksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrivateBus::shared().reset();
        setenv("VESK_TIME_SCALE", "0.001", 1);
        // Mounting comes before the first file is written, because a mount hides what the folder
        // already held. If it fails, the test goes on in the plain folder.
        _mounted = ::mount("tmpfs", _root.dir().c_str(), "tmpfs", 0, "size=4m") == 0;
        Logger::setupProgramLogging("supervisors_test", true);
        DbusGMainLoop::getInstance()->start();
        // Files that exist from the start, so that they take their space now.
        _root.writeFile("/dry-run.journal", "");
        // The starting figures are unremarkable: 40 percent of memory free and 45 degrees, so a
        // test changes only the value it is about.
        setMemory(1000000, 400000);
        setTemperature("45000\n");
        _syncInfo = std::make_unique<SyncInfo>();
        pSyncInfo = _syncInfo.get();
    }
    void TearDown() override
    {
        // The global pointer is cleared before its object is destroyed, so it does not dangle
        // between tests.
        pSyncInfo = nullptr;
        _syncInfo.reset();
        unsetenv("VESK_TIME_SCALE");
        // A detaching unmount works even while a file in the folder is still open.
        if (_mounted)
            ::umount2(_root.dir().c_str(), MNT_DETACH);
    }

    void setMemory(unsigned long total, unsigned long free)
    {
        // Free and available memory get the same figure, so the expected share does not depend on
        // which of them is read.
        _root.writeFile("/proc/meminfo",
            "MemTotal:       " + std::to_string(total) + " kB\nMemFree:        " + std::to_string(free)
                + " kB\nMemAvailable:   " + std::to_string(free) + " kB\n");
    }
    void setTemperature(const std::string& text)
    {
        _root.writeFile("/sys/class/thermal/thermal_zone0/temp", text);
    }

    // Fills the root's file system until at least the given share, and at
    // most one page more, is free.
    void setDiskFree(double percent)
    {
        // An earlier fill file is removed first, so that its space counts as free in the figures
        // below.
        std::string fill = _root.path("/fill");
        ::unlink(fill.c_str());
        struct statvfs figures { };
        ASSERT_EQ(::statvfs(_root.dir().c_str(), &figures), 0);
        // Rounding up keeps the free share from falling below the request. With 4 KiB pages the 4
        // MiB file system has 1024 blocks: 30 percent is 307.2, so 308 blocks stay free, or 30.08
        // percent.
        long target = static_cast<long>(std::ceil(static_cast<double>(figures.f_blocks) * percent / 100.0));
        long used = static_cast<long>(figures.f_bavail) - target;
        std::ofstream(fill) << std::string(
            static_cast<size_t>(used * static_cast<long>(figures.f_frsize)), 'x');
    }

    std::string text(int id)
    {
        std::string value;
        int length = 0;
        _syncInfo->getText(id, value, length);
        return value;
    }
    std::string item(int id)
    {
        std::string key;
        std::string value;
        _syncInfo->getItem(id, key, value);
        return key + "=" + value;
    }
    // Counts since the last bus reset, so tests with several passes compare the count before and
    // after.
    long journalCount(const std::string& entry)
    {
        auto journal = PrivateBus::shared().journal();
        return std::count(journal.begin(), journal.end(), entry);
    }

    // One check; its log lines.
    std::string check(bool& running)
    {
        testing::internal::CaptureStderr();
        // The check clears running when supervision is to end; the capture around it takes in only
        // the log lines of this one pass.
        checkResources(running);
        return testing::internal::GetCapturedStderr();
    }
    std::string check()
    {
        bool running = true;
        return check(running);
    }

    TestRoot _root;
    bool _mounted = false;
    std::unique_ptr<SyncInfo> _syncInfo;
};

} // namespace

TEST_F(ResourceChecksTest, PublishesTheSystemInformation)
{
    if (!_mounted)
        GTEST_SKIP() << "no tmpfs mount here";
    // The expected text follows from the inputs: 30.08 percent free disk shows as 30, 400000 of
    // 1000000 kB free gives 60 percent used, and 45000 thousandths give 45 degrees.
    setDiskFree(30);
    check();
    // json-c's rendering, members in record order; disk is the free share, RAM the used one.
    std::regex expected(
        R"(\{ "Uptime": [0-9]+, "SerialNumber": "SN-2026-000123", "FactoryId": )"
        R"("VSK-0001-A1B2C3D4E5F6", "RAM": 60, "ManufactureDate": "2026-01-15", )"
        R"("FirmwareVersion": "1\.0", "DiskUsage": 30, "ManuId": "VESK", "CPUTemperature": 45 \})");
    EXPECT_TRUE(std::regex_match(text(5), expected)) << text(5);
    EXPECT_EQ(_root.journal(), "");
}

TEST_F(ResourceChecksTest, UnreadableFiguresAreReportedAsSuch)
{
    ::unlink(_root.path("/proc/meminfo").c_str());
    ::unlink(_root.path("/sys/class/thermal/thermal_zone0/temp").c_str());
    // The fan starts as on, so finding "false" later proves that the check itself switched it off.
    _syncInfo->setText(200, "true", 4);
    std::string log = check();
    JsonSystemInfo info;
    ASSERT_EQ(info.parse(text(5)), 0) << text(5);
    // Used memory is 100 minus the free share, so the failure value -1 shows up as 101, outside
    // the range of real percentages.
    EXPECT_EQ(info.getRAM(), 101);
    EXPECT_EQ(info.getCPUTemperature(), -1);
    // An unreadable temperature counts as cool: fan off.
    EXPECT_EQ(text(200), "false");
    EXPECT_NE(log.find("CPU_TEMP_NORMAL=[-1]"), std::string::npos) << log;
    EXPECT_NE(log.find("getMemInfo failed"), std::string::npos) << log;
    EXPECT_EQ(_root.journal().find("reboot"), std::string::npos);
}

TEST_F(ResourceChecksTest, SensorAndMemoryFilesAreReadDefensively)
{
    const std::string temp = "/sys/class/thermal/thermal_zone0/temp";
    struct {
        const char* text;
        // Thousandths are cut off and not rounded, so 45999 gives 45. Text without a number reads
        // as 0 degrees, which differs from the negative codes for a file that cannot be opened
        // (-1) or read (-2).
        int degrees;
    } cases[] = { { "45999\n", 45 }, { "-5000\n", -5 }, { "abc\n", 0 }, { "", 0 } };
    for (const auto& c : cases) {
        _root.writeFile(temp, c.text);
        EXPECT_EQ(getCpuTemperature(), c.degrees) << c.text;
    }
    ::unlink(_root.path(temp).c_str());
    EXPECT_EQ(getCpuTemperature(), -1);
    ::mkdir(_root.path(temp).c_str(), 0755); // opens, but cannot be read
    EXPECT_EQ(getCpuTemperature(), -2);

    _root.writeFile("/proc/meminfo", "MemTotal: lots kB\nMemFree: 400000 kB\n");
    EXPECT_EQ(getMemFreePercent(), -1);
    _root.writeFile("/proc/meminfo", "MemFree: 400000 kB\n");
    EXPECT_EQ(getMemFreePercent(), -1) << "no total";
}

TEST_F(ResourceChecksTest, TemperatureDrivesTheFan)
{
    // The rows sit on both sides of each limit. Up to 55 the fan goes off, from 56 to 65 it keeps
    // its state, and from 66 it goes on. The log changes wording at 70 and again at 80, but up to
    // 85 supervision keeps running.
    struct {
        int degrees;
        const char* fanBefore;
        const char* fanAfter; // nullptr: fan left alone
        const char* logLine; // nullptr: no temperature line
    } cases[] = {
        { 55, "true", "false", "CPU_TEMP_NORMAL=[55]" },
        { 56, "true", nullptr, nullptr },
        { 65, "false", nullptr, nullptr },
        { 66, "false", "true", "CPU_TEMP_NORMAL=[66]" },
        { 69, "false", "true", "CPU_TEMP_NORMAL=[69]" },
        { 70, "false", "true", "CPU_TEMP_HIGH=[70]" },
        { 79, "false", "true", "CPU_TEMP_HIGH=[79]" },
        { 80, "false", "true", "Temperature[80] exceeded CPU_TEMP_CRITICAL=[80]. Rebooting.." },
        { 85, "false", "true", "Temperature[85] exceeded CPU_TEMP_CRITICAL=[80]. Rebooting.." },
    };
    for (const auto& c : cases) {
        // Where a switch is expected, the fan starts in the opposite state, so a check that does
        // nothing would fail.
        _syncInfo->setText(200, c.fanBefore, static_cast<int>(std::string(c.fanBefore).size()));
        // The extra 500 thousandths test the cutting at each limit: 55500 must count as 55, while
        // rounding would give 56 and leave the fan alone.
        setTemperature(std::to_string(c.degrees * 1000 + 500) + "\n");
        // Counted after the fan text is set, so that a signal from the setup is not mistaken for
        // one from the check.
        long fanSignals = journalCount("signal 501");
        bool running = true;
        std::string log = check(running);
        EXPECT_TRUE(running);
        EXPECT_EQ(text(200), c.fanAfter ? c.fanAfter : c.fanBefore) << c.degrees;
        EXPECT_EQ(journalCount("signal 501") - fanSignals, c.fanAfter ? 1 : 0) << c.degrees;
        if (c.logLine) {
            EXPECT_NE(log.find(c.logLine), std::string::npos) << c.degrees << ": " << log;
        } else {
            EXPECT_EQ(log.find("CPU_TEMP"), std::string::npos) << c.degrees << ": " << log;
        }
    }
    EXPECT_EQ(_root.journal().find("shutdown"), std::string::npos);
}

TEST_F(ResourceChecksTest, OverTemperaturePowersOff)
{
    // 86 degrees is one above the last row of the previous test and the first value that stops
    // supervision. The restart marker is stored and signal 400 sent, but the fan gets no signal.
    setTemperature("86000\n");
    bool running = true;
    std::string log = check(running);
    EXPECT_FALSE(running);
    EXPECT_NE(log.find("Temperature[86] exceeded CPU_TEMP_CRITICAL=[80]. Rebooting.."), std::string::npos);
    EXPECT_EQ(item(3), "Warmboot=true");
    EXPECT_EQ(journalCount("signal 400"), 1);
    EXPECT_EQ(journalCount("signal 501"), 0);
    EXPECT_NE(_root.journal().find("shutdown -P now\n"), std::string::npos) << _root.journal();
}

TEST_F(ResourceChecksTest, LowMemoryReboots)
{
    struct {
        unsigned long free;
        // 90000 of 1000000 kB is 9 percent and reboots, while exactly 10 percent does not. A free
        // figure of 0 must not cause a reboot either.
        bool reboot;
    } cases[] = { { 90000, true }, { 100000, false }, { 0, false }, { 400000, false } };
    for (const auto& c : cases) {
        ::truncate(_root.journalPath().c_str(), 0);
        // The journal was emptied just before, so the exact comparison below sees the commands of
        // this pass alone.
        setMemory(1000000, c.free);
        std::string log = check();
        EXPECT_EQ(_root.journal() == "sync; reboot\n", c.reboot) << c.free << ": " << _root.journal();
        EXPECT_EQ(log.find("Low memory [9.000000], restarting") != std::string::npos, c.reboot) << log;
    }
}

TEST_F(ResourceChecksTest, FullDiskClearsTheSystemJournal)
{
    if (!_mounted)
        GTEST_SKIP() << "no tmpfs mount here";
    // 4.9 percent of 1024 blocks is 50.2, rounded up to 51, which is 4.98 percent and still below
    // the limit of 5.
    setDiskFree(4.9);
    ASSERT_LT(getDiskFreePercent(), 5);
    std::string log = check();
    EXPECT_EQ(_root.journal(), "rm -rf " + _root.path("/var/log/journal/") + "*\n");
    EXPECT_NE(log.find("Free disk is less than 5%. Cleaning up /var/log/journal/"), std::string::npos) << log;

    ::truncate(_root.journalPath().c_str(), 0);
    // 5 percent is 51.2 blocks, rounded up to 52, or 5.08 percent: just enough that no cleaning
    // may happen.
    setDiskFree(5);
    ASSERT_GE(getDiskFreePercent(), 5);
    check();
    EXPECT_EQ(_root.journal(), "");
}

TEST_F(ResourceChecksTest, LargeFileSystemsGiveTheRightShare)
{
    TestRoot big;
    // tmpfs takes memory only for what is written, so 8 GiB can be mounted cheaply. The size of
    // 2^33 bytes does not fit in 32 bits, so it exposes arithmetic that is too narrow.
    if (::mount("tmpfs", big.dir().c_str(), "tmpfs", 0, "size=8g") != 0)
        GTEST_SKIP() << "no tmpfs mount here";
    uint64_t total = 0;
    uint64_t available = 0;
    EXPECT_TRUE(getDiskInfo(big.dir(), total, available));
    EXPECT_EQ(total, 8ull << 30);
    EXPECT_EQ(available, total);
    EXPECT_DOUBLE_EQ(getDiskFreePercent(), 100.0);
    ::umount2(big.dir().c_str(), MNT_DETACH);
    EXPECT_FALSE(getDiskInfo(big.dir() + "/missing", total, available));
}

TEST_F(ResourceChecksTest, TimersOfTheResourceManager)
{
    PrivateBus& bus = PrivateBus::shared();
    auto timers = bus.listTimers();
    // The tuples are program, timer id, kind and milliseconds: 7200000 is two hours, repeating,
    // and 30000 is half a minute, once. No check has run yet, so both timers come from the setup.
    EXPECT_NE(std::find(timers.begin(), timers.end(), std::make_tuple(8, 1, 3, 7200000)), timers.end());
    EXPECT_NE(std::find(timers.begin(), timers.end(), std::make_tuple(8, 12345, 1, 30000)), timers.end());
    EXPECT_EQ(journalCount("signal 608"), 1);

    // The two-hourly timer drops the page cache.
    ASSERT_TRUE(bus.fireTimer(8, 1));
    // The timer's signal is handled outside this thread's control, so the test polls for the
    // command for up to five seconds.
    EXPECT_TRUE(waitUntil([&] { return _root.journal() == "sync; echo 3 > /proc/sys/vm/drop_caches\n"; },
        std::chrono::seconds(5)))
        << _root.journal();
}
