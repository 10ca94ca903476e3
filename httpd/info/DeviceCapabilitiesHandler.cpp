#include "httpd/info/DeviceCapabilitiesHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "records/JsonString.h"

namespace {

// Read until the file first holds something, then kept for the life of the
// process. Only the HTTP thread touches it.
std::string& cachedCapabilities()
{
    static std::string text;
    return text;
}

} // namespace

int DeviceCapabilitiesHandler::handleGet(std::string& reply)
{
    std::string& capabilities = cachedCapabilities();
    if (capabilities.empty())
        _client->getHttpdInfoStore()->readBlocklyCapabilities(capabilities);
    JsonString json;
    json.setStringKey("capabilities");
    json.setString(capabilities);
    json.toJson(reply);
    return 0;
}
