/*
 * Reads and sets the two data collection permissions kept in the user store. A post changes them
 * only after its body has parsed, and both are then written from the same record.
 */
#include "httpd/device/PermissionHandler.h"

#include "central/DbusManagerClient.h"
#include "central/UserInfoStore.h"
#include "records/JsonPermissionFlags.h"

PermissionHandler::PermissionHandler(DbusManagerClient* client)
    : _client(client)
{
}

int PermissionHandler::handleGet(std::string& reply)
{
    UserInfoStore* user = _client->getUserInfoStore();
    // Both start as true, so a permission the store does not write is reported as granted.
    bool energy = true;
    bool sensor = true;
    user->isCollectingEnergy(energy);
    user->isCollectingSensor(sensor);
    JsonPermissionFlags flags;
    flags.setEnableEnergy(energy);
    flags.setEnableSensor(sensor);
    flags.toJson(reply);
    return 0;
}

int PermissionHandler::handlePost(const std::string& body, std::string& reply)
{
    if (body.empty()) {
        reply = makeReturnCodeResponse(kReturnCodeBadBody, "empty");
        return -1;
    }
    JsonPermissionFlags flags;
    int result = flags.parse(body);
    // The parser's own code is returned while the reply carries the bad-body code, and neither
    // permission has been touched yet.
    if (result != 0) {
        reply = makeReturnCodeResponse(kReturnCodeBadBody, "json format");
        return result;
    }
    UserInfoStore* user = _client->getUserInfoStore();
    user->setCollectingSensor(flags.getEnableSensor());
    user->setCollectingEnergy(flags.getEnableEnergy());
    reply = makeReturnCodeResponse(kReturnCodeOk, "Ok");
    return 0;
}
