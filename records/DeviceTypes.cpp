/*
 * Translates between device types and names through gDeviceList; the map is keyed by type, so
 * finding a type by name scans the entries.
 */
#include "records/DeviceTypes.h"

DEVICE_TYPES deviceTypeFromName(const std::string& name)
{
    for (const auto& entry : gDeviceList)
        if (entry.second == name)
            return entry.first;
    return DEVICE_TYPE_UNSUPPORTED;
}

std::string deviceTypeName(DEVICE_TYPES type)
{
    auto it = gDeviceList.find(type);
    return it == gDeviceList.end() ? std::string() : it->second;
}
