/*
 * POST takes a Wi-Fi name and passphrase from a JSON body, checks both and passes them to the
 * client.
 */
#include "httpd/info/SsidHandler.h"

#include "central/DbusManagerClient.h"
#include "httpd/info/user/BodyFields.h"
#include "records/JsonWifiCredentials.h"

SsidHandler::SsidHandler(DbusManagerClient* client)
    : _client(client)
{
}

int SsidHandler::handleGet(std::string& /*reply*/)
{
    return 0;
}

int SsidHandler::handlePost(const std::string& body, std::string& reply)
{
    reply = makeReturnCodeResponse(kReturnCodeOk, "OK");
    JsonWifiCredentials credentials;
    credentials.parse(body);
    const std::string ssid = credentials.getWifiSsid();
    const std::string passphrase = credentials.getWifipass();
    // An empty passphrase is turned down too, so an open network cannot be set here.
    if (ssid.empty() || passphrase.empty() || !fitsCentralItem(ssid) || !fitsCentralItem(passphrase))
        return -2;
    // Set before the signal, which would otherwise announce a change not yet made.
    _client->setWifi(ssid, passphrase);
    _client->signalWebServerSsidChanged();
    return 0;
}
