/*
 * Reads numbers from the text files under /proc and sets memory limits by build kind.
 */
#include "support/ProcessMemory.h"

#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
#define VESK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_ASAN 1
#endif
#endif
#ifndef VESK_ASAN
#define VESK_ASAN 0
#endif

long procValue(pid_t pid, const std::string& file, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    // stol skips leading blanks and stops at the unit: "VmRSS: 1234 kB" with field "VmRSS:" gives
    // 1234.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, field.size(), field) == 0)
            return std::stol(line.substr(field.size()));
    return -1;
}

long statusValue(pid_t pid, const std::string& field)
{
    return procValue(pid, "status", field);
}

long allowedGrowthKb(long plainKb)
{
    // The sanitizer adds 512 MiB: 1000 becomes 525288.
    return VESK_ASAN ? plainKb + 512 * 1024 : plainKb;
}
