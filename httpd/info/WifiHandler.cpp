/*
 * GET copies the "ssid" entry of the network store into the reply without parsing it, and POST
 * accepts its body and ignores it.
 */
#include "httpd/info/WifiHandler.h"

#include "central/DbusManagerClient.h"
#include "central/NetWorkInfoStore.h"
#include "common/Logger.h"

#include <map>

WifiHandler::WifiHandler(DbusManagerClient* client)
    : _client(client)
{
}

int WifiHandler::handleGet(std::string& reply)
{
    std::map<std::string, std::string> list;
    _client->getNetWorkInfoStore()->getSsidList(list);
    auto names = list.find("ssid");
    // A missing entry still returns 0; only the fixed one-element array tells the client that no
    // list exists.
    if (names == list.end()) {
        VESK_LOG_ERROR("SSID not found.\n");
        reply = "[\"NotFound\" ]";
        return 0;
    }
    // The network manager stores the scanned names as a JSON array.
    reply = names->second;
    return 0;
}

int WifiHandler::handlePost(const std::string& /*body*/, std::string& /*reply*/)
{
    return 0;
}
