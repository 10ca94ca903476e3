/*
 * Scans twice through ConnMan and stores the result of the better pass as the SSID list. Each pass
 * uses its own client object, and a pass without SSIDs keeps its count of 0. When both passes find
 * nothing, an empty list is stored and the scan still counts as done.
 */
#include "network/Scanner.h"

#include "central/NetWorkInfoStore.h"
#include "common/DaemonMain.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "network/Controller.h"
#include "network/connman/ConnmanCommon.h"
#include "network/connman/VeskConnmanInfo.h"

Scanner::Scanner(Controller& controller)
    : _controller(controller)
{
    VESK_LOG_INFO("Contructor\n");
}

Scanner::~Scanner()
{
    VESK_LOG_INFO("Destructor\n");
}

bool Scanner::scan()
{
    bool found = false;
    int pid = ProcessUtils::getPidByName("connmand", found);
    if (!found || pid == 0)
        return false;
    VESK_LOG_INFO("connmand is running  with processID=[%d]\n", pid);

    DbusConnmanManagerClient::ServiceList tables[2];
    int counts[2] = { 0, 0 };
    for (int pass = 0; pass < 2; ++pass) {
        VeskConnmanInfo info;
        if (info.scan() < 0) {
            VESK_LOG_ERROR("WiFi scan failure. Rebooting..\n");
            DaemonMain::sleepMillis(1000);
            // This returns without a reset when the program is stopping, so the code below can
            // still run.
            ConnmanCalls::rebootBoard();
        }
        DbusConnmanManagerClient::ServiceList table;
        int count = 0;
        if (info.getServices(table, count) != 0)
            return false;
        if (table["ssid"].empty()) {
            VESK_LOG_INFO("BAD ssids empty.\n");
            DaemonMain::sleepMillis(1000);
        } else {
            VESK_LOG_INFO("OK acquired SSIDs.\n");
            tables[pass] = table;
            counts[pass] = count;
        }
    }
    // The larger count wins and a tie goes to the first pass: 5 and 7 choose the second, 5 and 5
    // the first.
    const auto& chosen = counts[1] > counts[0] ? tables[1] : tables[0];
    std::map<std::string, std::string> ssidList;
    for (const auto& entry : chosen) {
        std::string text;
        // Elements a and b become ["a","b"] once the last comma is dropped; an empty list becomes
        // [].
        for (const std::string& element : entry.second)
            text += "\"" + element + "\",";
        if (!text.empty())
            text.pop_back();
        ssidList[entry.first] = "[" + text + "]";
    }
    _controller.getNetWorkInfoStore()->setSsidList(ssidList);
    return true;
}
