/*
 * Answers questions about the machine through system calls and the C library: memory, system name
 * and interface addresses. The board checks search the host name from ProcessUtils for a marker,
 * so they depend on how the host is named. Both address lookups walk the getifaddrs list, where
 * one interface can have several entries, and free it once the walk ends.
 */
#include "common/SystemInfoUtils.h"

#include "common/GeneralUtils.h"
#include "common/ProcessUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdio>
#include <ctime>

std::string SystemInfoUtils::getEpochString()
{
    return std::to_string(static_cast<long long>(std::time(nullptr)));
}

int SystemInfoUtils::getMemoryInfo(double& total, double& free)
{
    struct sysinfo info;
    int result = sysinfo(&info);
    if (result == 0) {
        // The RAM counts are in units of mem_unit bytes, and a unit of 0 is taken as 1. With
        // 262144 units of 4096 bytes the total comes to 1048576 kilobytes. When sysinfo fails,
        // total and free keep the caller's values.
        double unit = info.mem_unit ? info.mem_unit : 1;
        total = static_cast<double>(info.totalram) * unit / 1024.0;
        free = static_cast<double>(info.freeram) * unit / 1024.0;
    }
    return result;
}

std::string SystemInfoUtils::getSystemName()
{
    struct utsname name;
    if (uname(&name) != 0)
        return "unknow";
    return name.sysname;
}

bool SystemInfoUtils::isBeagleBone()
{
    return GeneralUtils::contains(ProcessUtils::getHostName().c_str(), "beaglebone");
}

bool SystemInfoUtils::isRaspberryPi()
{
    return GeneralUtils::contains(ProcessUtils::getHostName().c_str(), "raspberrypi");
}

bool SystemInfoUtils::getMacAddress(const std::string& interfaceName, std::string& out)
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) == -1) {
        std::perror("getifaddrs");
        return false;
    }
    // Cleared only once the list is there, so a failed getifaddrs leaves the caller's text as it
    // was.
    out.clear();
    bool found = false;
    for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface can be listed without an address, and the family read below needs one.
        if (!entry->ifa_addr || !entry->ifa_name || interfaceName != entry->ifa_name)
            continue;
        int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) {
            char host[NI_MAXHOST];
            socklen_t length = family == AF_INET ? sizeof(struct sockaddr_in) : sizeof(struct sockaddr_in6);
            int error = getnameinfo(entry->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
            if (error != 0) {
                std::printf("getnameinfo() failed: %s\n", gai_strerror(error));
                break;
            }
        } else if (family == AF_PACKET && entry->ifa_data) {
            const auto* link = reinterpret_cast<const struct sockaddr_ll*>(entry->ifa_addr);
            char digits[3];
            for (int i = 0; i < 6; ++i) {
                // Two digits with a leading zero keep each byte the same width: 0x0A becomes "0A".
                // The buffer holds them and the terminating NUL.
                std::snprintf(digits, sizeof digits, "%02X", link->sll_addr[i]);
                out += digits;
            }
            found = true;
        }
    }
    freeifaddrs(list);
    return found;
}

bool SystemInfoUtils::getIpAddress(const std::string& interfaceName, std::string& out)
{
    out.clear();
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) == -1)
        return false;
    bool found = false;
    for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_name
            || interfaceName != entry->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN];
        const auto* address = reinterpret_cast<const struct sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
            out = text;
            found = true;
        }
        // The walk ends at the first IPv4 entry of the interface, whether or not it could be
        // turned into text.
        break;
    }
    freeifaddrs(list);
    return found;
}
