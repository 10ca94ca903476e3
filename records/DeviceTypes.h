#ifndef VESK_RECORDS_DEVICETYPES_H
#define VESK_RECORDS_DEVICETYPES_H

#include <map>
#include <string>

enum DEVICE_TYPES {
    DEVICE_TYPE_UNSUPPORTED = 0,
    DEVICE_TYPE_SOCKET = 1,
    DEVICE_TYPE_SENSOR = 2,
};

inline const std::map<DEVICE_TYPES, std::string> gDeviceList {
    { DEVICE_TYPE_UNSUPPORTED, "Mirad-Unsupported" },
    { DEVICE_TYPE_SOCKET, "Mirad-Socket" },
    { DEVICE_TYPE_SENSOR, "Mirad-Sensor" },
};

// The type whose name equals name exactly; DEVICE_TYPE_UNSUPPORTED when none.
DEVICE_TYPES deviceTypeFromName(const std::string& name);
// The type's name; empty for a value without one.
std::string deviceTypeName(DEVICE_TYPES type);

#endif
