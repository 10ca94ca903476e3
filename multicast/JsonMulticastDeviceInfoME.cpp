/*
 * Turns one element into a JSON object with seven text members; a field left empty is sent as an
 * empty string.
 */
#include "multicast/JsonMulticastDeviceInfoME.h"

#include <nlohmann/json.hpp>

namespace JsonMulticastDeviceInfoME {

void to_json(nlohmann::json& j, const JsonMulticastDeviceInfoMeElement& element)
{
    j = nlohmann::json { { "type", element.type }, { "name", element.name }, { "ip4", element.ip4 },
        { "uid", element.uid }, { "status", element.status }, { "info", element.info },
        { "notify", element.notify } };
}

} // namespace JsonMulticastDeviceInfoME
