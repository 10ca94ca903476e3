/*
 * Fills an announcement from JSON; each of the four keys is required, since at() throws on a
 * missing one.
 */
#include "multicast/JsonMulticastDeviceInfoEM.h"

#include <nlohmann/json.hpp>

namespace JsonMulticastDeviceInfoEM {

void from_json(const nlohmann::json& j, JsonMulticastDeviceInfoEm& info)
{
    j.at("IP").get_to(info.ip);
    j.at("Port").get_to(info.port);
    j.at("Method ").get_to(info.method);
    j.at("Uri").get_to(info.uri);
}

} // namespace JsonMulticastDeviceInfoEM
