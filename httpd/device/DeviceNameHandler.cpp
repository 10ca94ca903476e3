/*
 * Takes the new name out of the posted JSON and hands it to the system store, whose negative
 * result becomes a refusal reply.
 */
#include "httpd/device/DeviceNameHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SystemInfoStore.h"
#include "records/JsonString.h"

int DeviceNameHandler::handleGet(std::string& /*reply*/)
{
    return 0;
}

int DeviceNameHandler::handlePost(const std::string& body, std::string& reply)
{
    if (body.empty()) {
        reply = makeReturnCodeResponse(kReturnCodeBadBody, "request is empty");
        return 0;
    }
    JsonString request;
    request.setStringKey("deviceName");
    // A body that does not parse yields an empty name, and the check below calls the store only
    // for a non-empty name and a non-null client.
    const std::string name = request.parse(body) == 0 ? request.getString() : "";
    // A name the store refuses (too long for its item) is not reported as set.
    if (!name.empty() && _client && _client->getSystemInfoStore()->setDeviceName(name) < 0) {
        reply = makeReturnCodeResponse(kReturnCodeRefused, "Text_id_httpd_002");
        return -1;
    }
    reply = makeReturnCodeResponse(kReturnCodeOk, "Ok");
    return 0;
}
