/*
 * Measures free memory, free disk space and processor temperature, acts on the figures and
 * publishes them with the device identity through the central store. checkResources runs one pass:
 * it handles low memory and low disk first, stores the snapshot, and only then decides on the fan
 * or a shutdown, so the record is handed over before the device goes down. The percentage readers
 * report failure as -1, which the low-limit checks exclude by requiring a value above zero.
 * Identity strings are kept between passes.
 */
#include "supervisors/ResourceChecks.h"

#include "central/GpioInfoStore.h"
#include "central/SystemInfoStore.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "common/VeskEnvironment.h"
#include "records/JsonSystemInfo.h"
#include "supervisors/SyncInfo.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

SystemdWatchdog* pSystemdWatchdog = nullptr;
// Must point to a live object before checkResources runs, which dereferences it without a test.
SyncInfo* pSyncInfo = nullptr;

namespace {

const int kCpuTempCritical = 80;

// Identity of the device, read once from the central service.
std::string gManuId;
std::string gFactoryId;
std::string gManufactureDate;
std::string gFirmwareVersion;
std::string gSerialNumber;

// Accepts a whole decimal number or nothing, and leaves out untouched on failure. strtoul would
// take "-1" and wrap it to a huge value, hence the test for the sign; "12x" fails because parsing
// stops before the end. errno is cleared first because strtoul sets it only on overflow.
bool parseKilobytes(const std::string& word, unsigned long& out)
{
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno != 0 || word[0] == '-')
        return false;
    out = value;
    return true;
}

} // namespace

// Scans word by word, so units such as "kB" are skipped like any other word. A bad number makes
// the result false, but the scan goes on. A label that never appears leaves its output unchanged,
// so callers should set both to zero first.
bool getMemInfo(unsigned long& total, unsigned long& free)
{
    std::ifstream in(VeskEnvironment::path("/proc/meminfo"));
    if (!in)
        return false;
    bool ok = true;
    std::string word;
    while (in >> word) {
        if (word != "MemTotal:" && word != "MemFree:")
            continue;
        std::string number;
        unsigned long value = 0;
        if (!(in >> number) || !parseKilobytes(number, value)) {
            ok = false;
            continue;
        }
        (word == "MemTotal:" ? total : free) = value;
    }
    return ok;
}

double getMemFreePercent()
{
    unsigned long total = 0;
    unsigned long free = 0;
    // A zero total means the label was not found, and testing for it also avoids a division by
    // zero.
    if (!getMemInfo(total, free) || total == 0) {
        VESK_LOG_INFO("getMemInfo failed\n");
        return -1;
    }
    return static_cast<double>(free) / static_cast<double>(total) * 100.0;
}

bool getDiskInfo(const std::string& path, uint64_t& total, uint64_t& available)
{
    struct statvfs figures { };
    if (::statvfs(path.c_str(), &figures) != 0)
        return false;
    // Block counts are in units of f_frsize. The cast comes before the multiplication so that the
    // product is computed in 64 bits even where these types are narrower. f_bavail counts the
    // blocks open to unprivileged users, without the reserved ones.
    total = static_cast<uint64_t>(figures.f_frsize) * figures.f_blocks;
    available = static_cast<uint64_t>(figures.f_frsize) * figures.f_bavail;
    return true;
}

double getDiskFreePercent()
{
    uint64_t total = 0;
    uint64_t available = 0;
    if (!getDiskInfo(VeskEnvironment::path("/"), total, available) || total == 0) {
        VESK_LOG_INFO("getDiskInfo failed\n");
        return -1;
    }
    return static_cast<double>(available) / static_cast<double>(total) * 100.0;
}

int getCpuTemperature()
{
    int fd = ::open(
        VeskEnvironment::path("/sys/class/thermal/thermal_zone0/temp").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // One byte longer than the read and zeroed, so the text is terminated for sscanf even when all
    // 32 bytes arrive.
    char buffer[33] = {};
    ssize_t n = ::read(fd, buffer, 32);
    ::close(fd);
    if (n < 0)
        return -2;
    int milliDegrees = 0;
    if (std::sscanf(buffer, "%d", &milliDegrees) != 1)
        milliDegrees = 0;
    // The kernel reports thousandths of a degree, and the division drops the fraction: 65999 gives
    // 65, which is still below the 66 step in checkResources.
    return milliDegrees / 1000;
}

void checkResources(bool& running)
{
    double memory = getMemFreePercent();
    double disk = getDiskFreePercent();

    if (memory > 0 && memory < 10) {
        VESK_LOG_ERROR("Low memory [%f], restarting\n", memory);
        ProcessUtils::systemReboot(false);
    }
    if (disk > 0 && disk < 5) {
        VESK_LOG_INFO("Free disk is less than 5%%. Cleaning up /var/log/journal/\n");
        std::string command = "rm -rf " + VeskEnvironment::path("/var/log/journal/") + "*";
        ProcessUtils::runCommand(command.c_str());
    }

    int temperature = getCpuTemperature();

    JsonSystemInfo info;
    info.setCPUTemperature(temperature);
    info.setDiskUsage(static_cast<int>(disk));
    // Stored as the share in use: 25.4 percent free becomes 74.6 and is cut to 74.
    info.setRAM(static_cast<int>(100 - memory));
    struct sysinfo system { };
    int result = ::sysinfo(&system);
    if (result == 0)
        info.setUptime(static_cast<int>(system.uptime));
    else
        VESK_LOG_ERROR("get_uptime error = %d\n", result);

    SystemInfoStore* store = pSyncInfo->getSystemInfoStore();
    // Each value is requested again on every pass until it is no longer empty, so a central
    // service that answers late is still picked up. The first string of a pair decides for both.
    if (gManuId.empty())
        store->getFactoryInfo(gManuId, gFactoryId);
    if (gManufactureDate.empty())
        store->getEepromIdentity(gManufactureDate, gFirmwareVersion);
    if (gSerialNumber.empty())
        store->getSerialNumber(gSerialNumber);
    info.setManuId(gManuId);
    info.setFactoryId(gFactoryId);
    info.setManufactureDate(gManufactureDate);
    info.setFirmwareVersion(gFirmwareVersion);
    info.setSerialNumber(gSerialNumber);
    store->setDeviceInfoText(info);

    GpioInfoStore* gpio = pSyncInfo->getGpioInfoStore();
    // The steps are tested from hottest down, so the first match wins. No branch covers 56 to 65,
    // where the fan keeps its state: switched on at 66, it still runs at 60 and stops at 55, which
    // avoids rapid switching around one limit.
    if (temperature > 85) {
        VESK_LOG_ERROR(
            "Temperature[%d] exceeded CPU_TEMP_CRITICAL=[%d]. Rebooting..\n", temperature, kCpuTempCritical);
        pSyncInfo->prepareShutdown();
        ProcessUtils::shutdown(true);
        running = false;
    } else if (temperature >= 80) {
        VESK_LOG_ERROR(
            "Temperature[%d] exceeded CPU_TEMP_CRITICAL=[%d]. Rebooting..\n", temperature, kCpuTempCritical);
        gpio->setFanEnabled(true);
    } else if (temperature >= 70) {
        VESK_LOG_INFO("CPU_TEMP_HIGH=[%d]\n", temperature);
        gpio->setFanEnabled(true);
    } else if (temperature >= 66) {
        VESK_LOG_INFO("CPU_TEMP_NORMAL=[%d]\n", temperature);
        gpio->setFanEnabled(true);
    } else if (temperature <= 55) {
        gpio->setFanEnabled(false);
        VESK_LOG_INFO("CPU_TEMP_NORMAL=[%d]\n", temperature);
    }
}
