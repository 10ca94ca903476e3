#include "httpd/info/network/WiFiStatusHandler.h"

#include "central/DbusManagerClient.h"
#include "central/NetWorkInfoStore.h"
#include "records/JsonMap.h"

namespace {

// Item 407 holds this once the hub has joined a Wi-Fi network as a station.
const int kStationMode = 1;

} // namespace

int WiFiStatusHandler::handleGet(std::string& reply)
{
    int mode = 0;
    _client->getNetWorkInfoStore()->getNetworkMode(mode);
    JsonMap map;
    map.putBool("isOnline", mode == kStationMode);
    map.toJson(reply);
    return 0;
}
