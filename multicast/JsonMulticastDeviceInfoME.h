#ifndef VESK_MULTICAST_JSONMULTICASTDEVICEINFOME_H
#define VESK_MULTICAST_JSONMULTICASTDEVICEINFOME_H

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace JsonMulticastDeviceInfoME {

// The hub's device information, one element of the reply to a peer.
class JsonMulticastDeviceInfoMeElement {
public:
    virtual ~JsonMulticastDeviceInfoMeElement() = default;

    std::string type;
    std::string name;
    std::string ip4;
    std::string uid;
    std::string status;
    std::string info;
    std::string notify;
};

void to_json(nlohmann::json& j, const JsonMulticastDeviceInfoMeElement& element);

} // namespace JsonMulticastDeviceInfoME

#endif
