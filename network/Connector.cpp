/*
 * Joins the hub to a Wi-Fi network through ConnMan, trying the controller's network first and a
 * stored fallback pair second. run() looks up each SSID in the service list with findService(),
 * and connect() makes the attempt and polls the service until it is up. The controller's pair can
 * change on the way: to the fallback when that one connects, or to the pair from getItem411() when
 * the fallback is not found or fails.
 */
#include "network/Connector.h"

#include "central/NetWorkInfoStore.h"
#include "common/DaemonMain.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "common/RegexUtils.h"
#include "network/Controller.h"
#include "network/connman/ConnmanCommon.h"
#include "network/connman/VeskConnmanConnect.h"

#include <map>

std::atomic<bool> Connector::firstTime { true };

namespace {
const int kFailure = 17;
const int kWrongKey = 18;

bool connmandRuns()
{
    bool found = false;
    int pid = ProcessUtils::getPidByName("connmand", found);
    return found && pid != 0;
}
}

Connector::Connector(Controller& controller)
    : _controller(controller)
{
    VESK_LOG_INFO("Contructor\n");
}

Connector::~Connector()
{
    VESK_LOG_INFO("Destructor\n");
}

int Connector::run()
{
    if (!connmandRuns())
        return kFailure;
    std::string ssid, passphrase;
    _controller.getWifi(ssid, passphrase);
    if (ssid.empty()) {
        VESK_LOG_INFO("ssid em is empty\n");
        return kFailure;
    }
    std::map<std::string, std::string> list;
    _controller.getNetWorkInfoStore()->getSsidList(list);
    VESK_LOG_INFO("Is list empty? %d\n", list.empty() ? 1 : 0);
    VESK_LOG_INFO("SSID list:%s\n", LogText::escape(list["psk"]).c_str());
    std::vector<std::string> names, paths;
    // The "ssid" text gives the names and the "psk" text the service paths; index i in one list
    // belongs to index i in the other.
    RegexUtils::extractDelimited(list["ssid"], '"', names);
    RegexUtils::extractDelimited(list["psk"], '"', paths);

    int result = kFailure;
    std::string path;
    if (findService(names, paths, ssid, path)) {
        result = connect(ssid, path, passphrase);
        if (result == 0)
            return 0;
    } else {
        VESK_LOG_INFO("BAD provided SSID does not match any psk string.\n");
    }

    // Second attempt with the pair of item 409, on the service that carries
    // its own SSID.
    std::string fallbackSsid, fallbackPassphrase;
    _controller.getNetWorkInfoStore()->getWifiCredentials(fallbackSsid, fallbackPassphrase);
    // With no complete fallback pair the first attempt decides, so an 18 for a refused passphrase
    // still reaches the caller.
    if (fallbackSsid.empty() || fallbackPassphrase.empty())
        return result;
    std::string fallbackPath;
    if (findService(names, paths, fallbackSsid, fallbackPath)) {
        result = connect(fallbackSsid, fallbackPath, fallbackPassphrase);
        if (result == 0) {
            // Controller::connectWorkstation() reads the pair back after a success to remember
            // what the station joined with, so it must be the one used here.
            _controller.setWifi(fallbackSsid, fallbackPassphrase);
            return 0;
        }
    } else {
        VESK_LOG_INFO("BAD fallback SSID is not in the list.\n");
        result = kFailure;
    }
    std::string key, value;
    _controller.getNetWorkInfoStore()->getItem411(key, value);
    _controller.setWifi(key, value);
    return result;
}

bool Connector::findService(const std::vector<std::string>& names, const std::vector<std::string>& paths,
    const std::string& ssid, std::string& path)
{
    for (size_t i = 0; i < names.size() && i < paths.size(); ++i) {
        if (names[i] == ssid) {
            path = paths[i];
            VESK_LOG_INFO("[%s][%s]\n", LogText::escape(names[i]).c_str(), LogText::escape(paths[i]).c_str());
        }
    }
    // Only a match writes path, so the caller must hand it in empty; an old value would count as
    // found.
    return !path.empty();
}

int Connector::connect(const std::string& ssid, const std::string& path, const std::string& passphrase)
{
    VESK_LOG_INFO("INFO Connecting.\n");
    VeskConnmanConnect connman;
    connman.writeSettings(ssid, path, passphrase);
    int result = connman.connect(ssid, path, passphrase);
    VESK_LOG_INFO("connSuccessful:[%d]\n", result);
    if (result == CONNECT_OK) {
        VESK_LOG_INFO("INFO connect() success.\n");
    } else if (result == CONNECT_FAILED) {
        VESK_LOG_INFO("BAD VeskConnmanConnect failed to connect.\n");
        // exchange() clears the flag and tells whether it was still set, so just one failure skips
        // connmanctl; both branches go on to the polling below.
        if (firstTime.exchange(false)) {
            // The first failure after the start polls without connmanctl.
        } else {
            VESK_LOG_INFO("TRY connect with ctl.\n");
            connman.connectWithCtl(ssid, path, passphrase);
        }
    } else if (firstTime) {
        VESK_LOG_INFO("BAD Could not connect to modem. State = [%d]\n", 3);
        return kFailure;
    }
    // Success means this Wi-Fi service is connected, not that ConnMan is
    // online through some other service.
    int state = CONNMAN_STATE_UNDETERMINED;
    // Up to eight checks, each after a wait of one second; state keeps the last answer for the
    // log.
    for (int poll = 0; poll < 8; ++poll) {
        if (!DaemonMain::sleepMillis(1000))
            break;
        state = connman.getServiceState(path);
        if (state == CONNMAN_STATE_ONLINE || state == CONNMAN_STATE_READY) {
            VESK_LOG_INFO("INFO Online!\n");
            VESK_LOG_INFO("hasAuthError:[%d]\n", connman.hasAuthError());
            return 0;
        }
    }
    bool authError = connman.hasAuthError();
    VESK_LOG_INFO("hasAuthError:[%d]\n", authError);
    VESK_LOG_INFO("BAD Could not connect to modem. State = [%d]\n", state);
    return authError ? kWrongKey : kFailure;
}
