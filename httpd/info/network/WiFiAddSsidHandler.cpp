/*
 * Reduces the stored Wi-Fi pair to one boolean that is true when its name is not empty; the
 * passphrase stays out of the reply.
 */
#include "httpd/info/network/WiFiAddSsidHandler.h"

#include "central/DbusManagerClient.h"
#include "central/NetWorkInfoStore.h"
#include "records/JsonMap.h"

int WiFiAddSsidHandler::handleGet(std::string& reply)
{
    std::string ssid;
    std::string passphrase;
    _client->getNetWorkInfoStore()->getItem411(ssid, passphrase);
    JsonMap map;
    map.putBool("hasSsid", !ssid.empty());
    map.toJson(reply);
    return 0;
}
