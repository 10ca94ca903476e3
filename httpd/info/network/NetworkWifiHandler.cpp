/*
 * Maps four on/off switches between one JSON record and the stores. Three of them live in the HTTP
 * daemon store and the local discovery switch lives in the network store. GET collects all four;
 * POST writes Wi-Fi and web portal unconditionally, and the other two only if the system store
 * reports the feature as supported.
 */
#include "httpd/info/network/NetworkWifiHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/SystemInfoStore.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "records/JsonConnectivityFlags.h"

NetworkWifiHandler::NetworkWifiHandler(DbusManagerClient* client)
    : _client(client)
{
}

int NetworkWifiHandler::handleGet(std::string& reply)
{
    HttpdInfoStore* httpd = _client->getHttpdInfoStore();
    // The switches start as true, so one whose getter leaves its argument unwritten is reported as
    // enabled.
    bool web = true;
    bool localCentral = true;
    bool online = true;
    bool wifi = true;
    httpd->getWebEnabled(web);
    _client->getNetWorkInfoStore()->getMulticastEnabled(localCentral);
    httpd->getOnlineEnabled(online);
    httpd->getWifiEnabled(wifi);
    JsonConnectivityFlags flags;
    flags.setEnableWebPortal(web);
    flags.setEnableLocalCentral(localCentral);
    flags.setEnableOnline(online);
    flags.setEnabledWifi(wifi);
    flags.toJson(reply);
    return 0;
}

int NetworkWifiHandler::handlePost(const std::string& body, std::string& /*reply*/)
{
    VESK_LOG_INFO("%s\n", LogText::escape(body).c_str());
    JsonConnectivityFlags flags;
    int result = flags.parse(body);
    // Leaves before the first write, so a body that fails to parse changes no switch; the parser's
    // own code is returned.
    if (result != 0)
        return result;
    HttpdInfoStore* httpd = _client->getHttpdInfoStore();
    SystemInfoStore* system = _client->getSystemInfoStore();
    httpd->setWifiEnabled(flags.getEnabledWifi());
    httpd->setWebEnabled(flags.getEnableWebPortal());
    // Starts as false: without a reported websocket support the online switch is not written.
    bool websocket = false;
    system->getWebsocketSupported(websocket);
    if (websocket)
        httpd->setOnlineEnabled(flags.getEnableOnline());
    // Starts as true, the other way round from websocket: local discovery is written unless the
    // store reports it as unsupported.
    bool localCentral = true;
    system->getLocalCentralSupported(localCentral);
    if (localCentral)
        _client->getNetWorkInfoStore()->setMulticastEnabled(flags.getEnableLocalCentral());
    return 0;
}
