/*
 * Raises the unregister signal for either method and replies Ok at once, which confirms the
 * request, not the removal.
 */
#include "httpd/device/DeleteQourHander.h"

#include "central/DbusManagerClient.h"

int DeleteQourHander::handleGet(std::string& reply)
{
    if (_client)
        _client->signalRequestUnregisterDevice();
    reply = makeReturnCodeResponse(kReturnCodeOk, "Ok");
    return 0;
}

int DeleteQourHander::handlePost(const std::string& /*body*/, std::string& reply)
{
    return handleGet(reply);
}
