#ifndef VESK_COMMON_SYSTEMINFOUTILS_H
#define VESK_COMMON_SYSTEMINFOUTILS_H

#include <string>

// Memory figures, host and board names, and interface addresses.
class SystemInfoUtils {
public:
    virtual ~SystemInfoUtils() = default;

    static std::string getEpochString();
    // Total and free RAM in kilobytes; returns sysinfo()'s result.
    static int getMemoryInfo(double& total, double& free);
    // The operating system's name; "unknow" when uname fails.
    static std::string getSystemName();
    static bool isBeagleBone();
    static bool isRaspberryPi();
    // Twelve upper-case hexadecimal digits per link-layer entry of the
    // interface; true when one was found.
    static bool getMacAddress(const std::string& interfaceName, std::string& out);
    // The first IPv4 address of the interface.
    static bool getIpAddress(const std::string& interfaceName, std::string& out);
};

#endif
