/*
 * Lists the known networks, asks for a scan and hands new Wi-Fi credentials to the central client.
 * A scan only raises a signal here, so its result has to be fetched with a later getSSID. Apart
 * from getSSID, commands are recognised by how the line begins.
 */
#include "cli/VeskNetwork.h"

#include "central/DbusManagerClient.h"
#include "central/NetWorkInfoStore.h"
#include "common/RegexUtils.h"

#include <algorithm>
#include <cstdio>
#include <map>

VeskNetwork::VeskNetwork(DbusManagerClient* client, IVeskBase* base)
    : VeskSub(client, { "back\n", "getSSID\n", "connect \"<ssid>\" \"<password>\" \n", "tether\n", "scan\n" },
        { "back", "helper", "getSSID", "connect", "tether", "scan" })
    , _pBase(base)
{
}

void VeskNetwork::handle(const std::string& line)
{
    if (line == "getSSID") {
        std::map<std::string, std::string> ssids;
        _pClient->getNetWorkInfoStore()->getSsidList(ssids);
        for (const auto& [key, value] : ssids)
            std::printf("%s\n%s\n", key.c_str(), value.c_str());
    } else if (line.rfind("connect", 0) == 0) {
        std::vector<std::string> texts;
        RegexUtils::extractDelimited(line, '"', texts);
        // Empty pieces go before the count, so an empty name or password cannot take one of the
        // two places.
        texts.erase(std::remove(texts.begin(), texts.end(), std::string()), texts.end());
        if (texts.size() >= 2) {
            // The credentials are handed over before the change is announced to the web server.
            _pClient->setWifi(texts[0], texts[1]);
            _pClient->signalWebServerSsidChanged();
        } else {
            std::puts("Example use: connect \"smarthome\" \"73915046\" ");
        }
    } else if (line.rfind("tether", 0) == 0) {
        // Listed in the help, nothing to do.
    } else if (line.rfind("scan", 0) == 0) {
        _pClient->setSignal(200);
        std::puts("Please run `getSSID` next to acquire result.");
    } else {
        printHelp();
    }
}
