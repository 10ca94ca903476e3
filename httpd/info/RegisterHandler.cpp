/*
 * GET reports the registration state from the system store; POST ignores its body, stores nothing
 * and only raises a signal through the client.
 */
#include "httpd/info/RegisterHandler.h"

#include "central/DbusManagerClient.h"
#include "central/SystemInfoStore.h"
#include "records/JsonString.h"

RegisterHandler::RegisterHandler(DbusManagerClient* client)
    : _client(client)
{
}

int RegisterHandler::handleGet(std::string& reply)
{
    // Answers "false" if the store does not set the flag.
    bool registered = false;
    _client->getSystemInfoStore()->isDeviceRegistered(registered);
    JsonString record;
    record.setStringKey("Register");
    record.setString(registered ? "true" : "false");
    record.toJson(reply);
    return 0;
}

int RegisterHandler::handlePost(const std::string& /*body*/, std::string& /*reply*/)
{
    _client->signalWebServerUserChanged();
    return 0;
}
