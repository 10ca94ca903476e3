#ifndef VESK_MULTICAST_JSONMULTICASTDEVICEINFOEM_H
#define VESK_MULTICAST_JSONMULTICASTDEVICEINFOEM_H

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace JsonMulticastDeviceInfoEM {

// A desktop application's announcement.
class JsonMulticastDeviceInfoEm {
public:
    virtual ~JsonMulticastDeviceInfoEm() = default;

    std::string ip; // "IP"
    uint16_t port = 0; // "Port"
    std::string method; // "Method " (the key ends in a blank)
    std::string uri; // "Uri"
};

// Throws nlohmann's exceptions on a missing key or a wrong type.
void from_json(const nlohmann::json& j, JsonMulticastDeviceInfoEm& info);

} // namespace JsonMulticastDeviceInfoEM

#endif
