/*
 * Runs the hub's network state machine: it scans, offers its own access point, joins a Wi-Fi
 * network as a station or watches the connection, one pass per call of step(). The property
 * handlers, the timer and the monitor's callback switch modes by changing the state, and the next
 * pass acts on it. _accessPointActive and _workstationConnected record which role is up, so that
 * repeated passes do not build it again. Starting the access point depends on its order: tethering
 * first, then the tether address, then dnsmasq, which answers on that address.
 */
#include "network/Controller.h"

#include "central/HttpdInfoStore.h"
#include "central/NetWorkInfoStore.h"
#include "central/RestfulInfoStore.h"
#include "central/SystemInfoStore.h"
#include "central/TimerInfoStore.h"
#include "common/DaemonMain.h"
#include "common/FileUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "common/SystemInfoUtils.h"
#include "common/VeskEnvironment.h"
#include "network/Connector.h"
#include "network/Monitor.h"
#include "network/Scanner.h"
#include "network/Tetherer.h"
#include "network/connman/ConnmanCommon.h"
#include "network/connman/VeskConnmanConnect.h"
#include "network/connman/VeskConnmanInfo.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace {

// The address the tether interface must show before the web server is announced; a different one
// counts as not ready.
const char* const kTetherAddress = "192.168.0.1";
const char* const kDnsmasqConf = "/etc/dnsmasg.conf";
const char* const kStaticHosts = "/etc/dnsmasq_static_hosts.conf";
const char* const kResolvConf = "/etc/resolv.conf";
const char* const kMasked = "********";

// Passes of STATE_ACCESS_POINT since the last reminder, and STATE_MONITOR
// passes without internet in a row (main thread only).
int gAccessPointPasses = 0;
int gInternetMisses = 0;

// Gives an empty string when the lookup yields nothing, which startAccessPoint() and startDNS()
// take as not ready yet.
std::string tetherAddress()
{
    std::string address;
    SystemInfoUtils::getIpAddress("tether", address);
    return address;
}

} // namespace

Controller::Controller()
{
    enableSignals();
    if (connect() == 1) {
        DbusManagerClient::setInstance(this);
        registerWatchDog();
    }
    getRestfulInfoStore()->getHotspotPeriod(_accessPointDuration);
    stopAccessPoint();
    ProcessUtils::runCommand("ifconfig wlan0 0.0.0.0");
}

Controller::~Controller()
{
    stopDnsmasq();
    stopAccessPoint();
    DbusManagerClient::clearInstance(this);
    ProcessUtils::runCommand("ifconfig wlan0 0.0.0.0");
    _technologies.clear();
}

// The lock covers one read or one write, not a sequence: a handler may change the state between
// two calls, which is why step() reads it again around its longer waits.
void Controller::setState(int state)
{
    std::lock_guard<std::mutex> lock(_stateMutex);
    _state = state;
}

int Controller::getState()
{
    std::lock_guard<std::mutex> lock(_stateMutex);
    return _state;
}

int Controller::onPropertyUpdateWebServerUserChanged(std::string, std::string)
{
    VESK_LOG_INFO("onPropertyUpdateWebServerUserChanged\n");
    setState(STATE_CONNECTING);
    return 1;
}

int Controller::onPropertyUpdateWebServerSsidChanged(std::string ssid, std::string passphrase)
{
    VESK_LOG_INFO("onPropertyUpdateWebServerSsidChanged[%s, %s]\n", LogText::escape(ssid).c_str(),
        passphrase.empty() ? "" : kMasked);
    getTimerInfoStore()->cancelTimeout(0);
    if (!ssid.empty() && !passphrase.empty())
        setWifi(ssid, passphrase);
    // Set before the state, so the pass that sees STATE_CONNECTING also sees that a connected
    // station must leave its network first. An empty SSID or passphrase keeps the former pair but
    // still asks for a new attempt.
    _newCredentials = true;
    setState(STATE_CONNECTING);
    return 1;
}

int Controller::onPropertyUpdateWebServerUserIsLoggedIn(int)
{
    VESK_LOG_INFO("onPropertyUpdateWebServerUserIsLoggedIn::refreshing timer.\n");
    // A login grants the whole access point period again and, through _userLoggedIn, stops the
    // repeated web server signal in step().
    getTimerInfoStore()->startTimeout(0, _accessPointDuration);
    _userLoggedIn = true;
    return 1;
}

int Controller::onPropertyUpdateWorkStationStarted(int)
{
    return 0;
}

int Controller::onPropertyUpdateWorkStationStopped(int)
{
    return 0;
}

int Controller::onPropertyUpdateRESTfulUserInvalided(int)
{
    VESK_LOG_INFO("onPropertyUpdateRESTfulUserInvalided\n");
    return 1;
}

int Controller::onPropertyUpdateInternetErrorConnection(int)
{
    VESK_LOG_INFO("onPropertyUpdateInternetErrorConnection\n");
    return 1;
}

// Returns 0 for another application's timer and 1 for its own, even when nothing is done. Only
// timer 0 in access point mode has an effect, and the hub leaves that mode only if Wi-Fi is
// enabled and both SSID and passphrase are known; otherwise it would give up the access point with
// nothing to join.
int Controller::onPropertyUpdateTimeOut(int appId, int timerId)
{
    if (appId != getAppId())
        return 0;
    VESK_LOG_INFO("onPropertyUpdateTimeOut appId=%d ,id= %d \n", appId, timerId);
    if (timerId != 0)
        return 1;
    if (getState() != STATE_ACCESS_POINT) {
        VESK_LOG_INFO("onPropertyUpdateTimeOut STATE_ACCESS_POINT \n");
        return 1;
    }
    std::string ssid, passphrase;
    getWifi(ssid, passphrase);
    bool wifiEnabled = true;
    getHttpdInfoStore()->getWifiEnabled(wifiEnabled);
    VESK_LOG_INFO("onPropertyUpdateTimeOut::isWifiEnabled=[%d] \n", wifiEnabled);
    VESK_LOG_INFO("onPropertyUpdateTimeOut::user=[%s], pass=[%s]\n", LogText::escape(ssid).c_str(),
        passphrase.empty() ? "" : kMasked);
    if (wifiEnabled && !ssid.empty() && !passphrase.empty()) {
        setState(STATE_CONNECTING);
        VESK_LOG_INFO("onPropertyUpdateTimeOut Timeout reached, stopping AP mode\n");
    }
    return 1;
}

void Controller::checkTechnologies()
{
    ProcessUtils::runCommand("ifconfig wlan0 up");
    bool found = false;
    ProcessUtils::getPidByName("connmand", found);
    if (!found)
        ProcessUtils::runCommand("systemctl  start connman.service");
    for (int i = 0; i < 60; ++i) {
        ProcessUtils::getPidByName("connmand", found);
        // The wait comes before the test, so ConnMan gets a second to settle even when it was
        // found at once. The loop gives up after 60 rounds.
        bool running = DaemonMain::sleepMillis(1000);
        if (found || !running)
            break;
    }
    VESK_LOG_INFO("Checking available technologies.\n");
    VeskConnmanInfo info;
    int count = 0;
    info.getTechnologies(_technologies, count);
    VESK_LOG_INFO("=TECHNOLOGIES=\n");
    VESK_LOG_INFO("Path: [%s].\n", _technologies["path"].c_str());
    VESK_LOG_INFO("Name: [%s].\n", _technologies["name"].c_str());
    VESK_LOG_INFO("Type: [%s].\n", _technologies["type"].c_str());
    if (hasTechnology("wifi")) {
        VESK_LOG_INFO("Wifi support detected. Checking wifi power.\n");
        _wifiTechnology = VeskConnmanInfo::TECHNOLOGY_WIFI;
    } else if (_wifiTechnology == 0) {
        return;
    }
    if (info.isPowered(_wifiTechnology) == 0) {
        VESK_LOG_INFO("Wifi is disabled. Powering up wifi.\n");
        info.setPowered(_wifiTechnology, true);
    }
}

// A substring test on the "type" text; a missing key reads as empty text and gives false.
bool Controller::hasTechnology(const std::string& word)
{
    return _technologies["type"].find(word) != std::string::npos;
}

void Controller::step()
{
    switch (getState()) {
    case STATE_SCAN: {
        VESK_LOG_INFO("STATE_SCAN\n");
        scanWifi();
        int mode = 0;
        bool warmboot = false;
        getNetWorkInfoStore()->getNetworkMode(mode);
        getSystemInfoStore()->getWarmboot(warmboot);
        VESK_LOG_INFO("Last boot's working mode:[%d], IsWarmboot[%d]\n", mode, warmboot);
        // Mode 1 is saved after a successful join and 0 by the access point pass, so a warm boot
        // that last ran as a station goes straight to connecting. Mode 1 with warmboot false still
        // gives the access point.
        setState(warmboot && mode == 1 ? STATE_CONNECTING : STATE_ACCESS_POINT);
        DaemonMain::sleepMillis(1000);
        break;
    }
    case STATE_ACCESS_POINT:
        VESK_LOG_INFO("STATE_ACCESS_POINT\n");
        enterAccessPointMode();
        getNetWorkInfoStore()->setNetworkMode(0);
        // Starting the access point can take over a minute, and a handler may have moved the state
        // on meanwhile; the wait is then skipped.
        if (getState() == STATE_ACCESS_POINT)
            DaemonMain::sleepMillis(3000);
        // Passes 1 to 10 stop here and the 11th goes on, so with waits of 3 seconds the reminder
        // comes about every 33 seconds.
        if (++gAccessPointPasses <= 10)
            break;
        gAccessPointPasses = 0;
        if (!_userLoggedIn) {
            std::string address = tetherAddress();
            VESK_LOG_INFO("startAccessPoint::tether ip=[%s] \n", address.c_str());
            if (address == kTetherAddress)
                signalWebServerProcessRestarted();
        }
        break;
    case STATE_CONNECTING: {
        VESK_LOG_INFO("STATE_CONNECTING\n");
        bool wifiEnabled = true;
        getHttpdInfoStore()->getWifiEnabled(wifiEnabled);
        if (!wifiEnabled) {
            VESK_LOG_INFO("Offline Mode.\n");
            DaemonMain::sleepMillis(4000);
            break;
        }
        if (connectWorkstation()) {
            VESK_LOG_INFO("Network is online.\n");
            _connectFailures = 0;
            getNetWorkInfoStore()->setNetworkMode(1);
            getHttpdInfoStore()->setWifiEnabled(true);
            setState(STATE_MONITOR);
            break;
        }
        VESK_LOG_INFO("Failed to go online. Retrying..\n");
        // Failures 1 to 3 wait three seconds and try again; the 4th goes back to scanning with the
        // count at 0.
        if (++_connectFailures >= 4) {
            setState(STATE_SCAN);
            _connectFailures = 0;
        } else {
            DaemonMain::sleepMillis(3000);
        }
        break;
    }
    case STATE_MONITOR: {
        VESK_LOG_INFO("STATE_MONITOR\n");
        Monitor monitor(*this);
        monitor.setStateCallback([this](const std::string& state) { onNetStatusChanged(state); });
        bool online = monitor.hasInternet();
        monitor.updatePrivateIp();
        // A pass lasts about 30 seconds, so after a good check at second 0 the misses fall at
        // about 30, 60 and 90, and the third one gives up the connection. A good check in between
        // starts the count again.
        if (online) {
            signalRESTfulProcessStarted();
            gInternetMisses = 0;
        } else if (++gInternetMisses > 2) {
            VESK_LOG_INFO("No internet after 90 seconds, switch to AP mode.\n");
            gInternetMisses = 0;
            signalRESTfulProcessStopped();
            setState(STATE_SCAN);
        }
        // Waits in steps of one second so that a state changed by a handler is taken up promptly,
        // not after the whole 30 seconds.
        for (int i = 0; i < 30 && getState() == STATE_MONITOR; ++i) {
            if (!DaemonMain::sleepMillis(1000))
                break;
        }
        break;
    }
    default:
        break;
    }
}

// The access point goes down before the scan, and since that clears _accessPointActive, the next
// access point pass builds it afresh.
bool Controller::scanWifi()
{
    stopAccessPoint();
    Scanner scanner(*this);
    bool scanned = scanner.scan();
    if (!scanned)
        VESK_LOG_INFO("Unable to scan wifi.\n");
    return scanned;
}

bool Controller::connectWorkstation()
{
    if (_accessPointActive) {
        _accessPointActive = false;
        stopAccessPoint();
    }
    // exchange() stands first in the test, so the flag is used up even when no station is
    // connected and cannot cause a needless disconnect on a later pass.
    if (_newCredentials.exchange(false) && _workstationConnected) {
        // Leave the old network before joining the one just given.
        stopWorkstation();
        _workstationConnected = false;
    }
    if (_workstationConnected)
        return stationStillConnected();
    DaemonMain::sleepMillis(1000);
    bool online = startWorkstation();
    if (online) {
        _workstationConnected = true;
        // Read after the join, because Connector::run() may have replaced the pair by the
        // fallback; stationStillConnected() compares against this copy.
        getWifi(_stationSsid, _stationPassphrase);
    }
    return online;
}

// True only if the pair is unchanged since the join and ConnMan lists a Wi-Fi service of that name
// as online or ready. The "psk" list holds the service paths, and the three lists are read by a
// common index.
bool Controller::stationStillConnected()
{
    // Asked to connect again (signal 0) to the network the station is on,
    // with the pair it joined with: already done.
    std::string ssid, passphrase;
    getWifi(ssid, passphrase);
    if (ssid.empty() || ssid != _stationSsid || passphrase != _stationPassphrase)
        return false;
    VeskConnmanInfo info;
    DbusConnmanManagerClient::ServiceList services;
    int count = 0;
    info.getServices(services, count);
    const auto& names = services["ssid"];
    const auto& paths = services["psk"];
    const auto& states = services["state"];
    for (size_t i = 0; i < names.size() && i < paths.size() && i < states.size(); ++i) {
        if (names[i] == ssid && paths[i].rfind("/net/connman/service/wifi", 0) == 0
            && (states[i] == "online" || states[i] == "ready")) {
            VESK_LOG_INFO("INFO wifi already connected.\n");
            return true;
        }
    }
    return false;
}

// Cheap to repeat: the work is done only while _accessPointActive is false. The station is stopped
// before tethering starts, and _userLoggedIn is reset because a login counts for one access point
// session.
bool Controller::enterAccessPointMode()
{
    if (!_accessPointActive) {
        _userLoggedIn = false;
        stopWorkstation();
        startAccessPoint();
        _accessPointActive = true;
    }
    _workstationConnected = false;
    return true;
}

void Controller::onNetStatusChanged(const std::string& state)
{
    VESK_LOG_INFO("onNetStatusChanged[%s]\n", state.c_str());
    // Reports count only in STATE_MONITOR; an idle network is to be expected while scanning or
    // joining and must not restart the scan.
    int current = getState();
    if (current != STATE_MONITOR) {
        VESK_LOG_INFO("state[%d]\n", current);
        return;
    }
    if (state == "idle") {
        VESK_LOG_INFO("network is [idle], switch to SCAN mode.\n");
        signalRESTfulProcessStopped();
        setState(STATE_SCAN);
    }
}

// Runs one action directly and leaves _state alone, so step() goes on from the state it had. An
// unknown mode gives false.
bool Controller::selectMode(int mode)
{
    std::cout << "MODE SELECTED: " << mode << std::endl;
    switch (mode) {
    case 0:
        enterAccessPointMode();
        return true;
    case 1:
        connectWorkstation();
        return true;
    case 2:
        VESK_LOG_INFO("WIFI_MODE_SCAN\n");
        scanWifi();
        return true;
    case 3:
        VESK_LOG_INFO("VERSION: 0106\n");
        // Both values must be saved before the reboot: STATE_SCAN reads them at the next start and
        // then chooses connecting.
        getSystemInfoStore()->setWarmboot(true);
        getNetWorkInfoStore()->setNetworkMode(1);
        ConnmanCalls::rebootBoard();
        return true;
    case 4: {
        stopDnsmasq();
        getSystemInfoStore()->setWarmboot(false);
        Tetherer tetherer(*this);
        tetherer.stop();
        _accessPointActive = false;
        return true;
    }
    default:
        return false;
    }
}

void Controller::startAccessPoint()
{
    VESK_LOG_INFO("startAccessPoint\n");
    {
        Tetherer tetherer(*this);
        if (!tetherer.start()) {
            if (!DaemonMain::sleepMillis(3000))
                return;
            if (!tetherer.start()) {
                ConnmanCalls::rebootBoard();
                VESK_LOG_INFO("BAD Access Point mode failure. Could not start tethering.\n");
            }
        }
    }
    if (!DaemonMain::sleepMillis(500))
        return;
    bool addressFailed = true;
    // Only the expected address ends the wait as a success. When sleepMillis() returns false the
    // method leaves at once, without signalling that the access point has started.
    for (int check = 0; check < 60; ++check) {
        std::string address = tetherAddress();
        VESK_LOG_INFO("startAccessPoint::tether ip=[%s] \n", address.c_str());
        if (address == kTetherAddress) {
            getTimerInfoStore()->startTimeout(0, _accessPointDuration);
            signalWebServerProcessRestarted();
            addressFailed = false;
            break;
        }
        if (!DaemonMain::sleepMillis(1000))
            return;
    }
    if (addressFailed)
        ConnmanCalls::rebootBoard();
    if (!DaemonMain::sleepMillis(2000))
        return;
    bool dnsStarted = false;
    // Unlike the check above, an address of any value is enough here, since startDNS() writes the
    // one it finds into the configuration.
    for (int check = 0; check < 10 && !dnsStarted; ++check) {
        std::string address = tetherAddress();
        VESK_LOG_INFO("startDNS::tether ip=[%s] \n", address.c_str());
        if (!address.empty()) {
            startDNS();
            dnsStarted = true;
        } else if (!DaemonMain::sleepMillis(1000)) {
            return;
        }
    }
    if (!dnsStarted && addressFailed)
        ConnmanCalls::rebootBoard();
    VESK_LOG_INFO("startAccessPoint::_accessPointDuration=[%d]ms timeout.\n", _accessPointDuration);
    // Restarts the timer set above, so the period counts from the end of the DNS step, not from
    // the first sight of the address.
    getTimerInfoStore()->startTimeout(0, _accessPointDuration);
    std::string ssid;
    getNetWorkInfoStore()->getTetherSsid(ssid);
    // The SSID becomes the host name only if it has the form of one; with a leading hyphen
    // hostnamectl would read it as an option.
    if (isValidHostName(ssid))
        ProcessUtils::runArgv({ "hostnamectl", "set-hostname", ssid });
    else
        VESK_LOG_INFO("BAD host name refused: [%s]\n", LogText::escape(ssid).c_str());
    signalAccessPointStarted();
}

// The stop signals go out first, and dnsmasq ends before the tethering it serves. It may be called
// with no access point running, as the constructor does.
void Controller::stopAccessPoint()
{
    signalWebServerProcessStopped();
    signalAccessPointStopped();
    stopDnsmasq();
    {
        Tetherer tetherer(*this);
        tetherer.stop();
    }
    _accessPointActive = false;
}

// Ends the child and reaps it, holding the mutex throughout. After SIGTERM it gets 50 checks 20 ms
// apart, about one second, then SIGKILL and a blocking wait.
void Controller::stopDnsmasq()
{
    std::lock_guard<std::mutex> lock(_dnsmasqMutex);
    // 0 stands for no child. The test also matters because kill() with 0 or a negative pid would
    // signal whole groups of processes.
    if (_dnsmasqPid <= 0)
        return;
    // Only the dnsmasq this program started, by its pid.
    ::kill(_dnsmasqPid, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 50 && !ended; ++i) {
        ended = ::waitpid(_dnsmasqPid, nullptr, WNOHANG) == _dnsmasqPid;
        if (!ended)
            ::usleep(20000);
    }
    if (!ended) {
        ::kill(_dnsmasqPid, SIGKILL);
        ::waitpid(_dnsmasqPid, nullptr, 0);
    }
    // Once the child is reaped the system may give its pid to another process, so it must not be
    // signalled again.
    _dnsmasqPid = 0;
}

void Controller::startDNS()
{
    std::string address = tetherAddress();
    if (address.empty()) {
        VESK_LOG_INFO("startDNS:  tetherIp4=[%s] \n", address.c_str());
        return;
    }
    configureDnsmasq(address);
    // dnsmasq reads its configuration when it starts, so the running one is replaced instead of
    // left with the former address.
    stopDnsmasq();
    // In the foreground, so that the pid is the one to stop.
    int pid = ProcessUtils::spawnArgv({ "/sbin/dnsmasq", "--conf-file=" + VeskEnvironment::path(kDnsmasqConf),
        "--no-poll", "--no-resolv", "--keep-in-foreground" });
    // Taken only now: stopDnsmasq() locks the same non-recursive mutex and would deadlock if it
    // were held already.
    std::lock_guard<std::mutex> lock(_dnsmasqMutex);
    _dnsmasqPid = pid > 0 ? pid : 0;
}

void Controller::configureDnsmasq(const std::string& address)
{
    // The address is copied into the configuration text, so one that does not parse is refused and
    // the files stay as they were.
    if (ProcessUtils::parseIPv4(address) == 0) {
        VESK_LOG_INFO("BAD tether address [%s].\n", address.c_str());
        return;
    }
    char config[512] = {};
    // The address=/#/ line makes dnsmasq answer names of every domain with the hub's address,
    // which leads clients to the hub; lines starting with # are comments to it.
    int length = std::snprintf(config, sizeof config,
        "port=53\n"
        "#domain=vesk.cloud\n"
        "interface=tether\n"
        "address=/#/%s\n"
        "no-hosts\n"
        "listen-address=%s\n"
        "#dhcp-range=192.168.1.50,192.168.1.200,12h\n"
        "#dhcp-host=02:00:00:00:00:01,10.1.1.100\n"
        "#dhcp-option=option:router.192.168.0.1\n"
        "#dhcp-option=3,10.1.1.1\n"
        "#addn-hosts=/etc/dnsmasq_static_hosts.conf",
        address.c_str(), address.c_str());
    std::string confPath = VeskEnvironment::path(kDnsmasqConf);
    if (FileUtils::exists(confPath.c_str()))
        FileUtils::removeFile(confPath.c_str());
    FileUtils::writeBuffer(confPath.c_str(), config, static_cast<size_t>(length));

    std::string url;
    getNetWorkInfoStore()->getLocalDomain(url);
    VESK_LOG_INFO("configureDnsmasq:  url=[%s] \n", LogText::escape(url).c_str());
    char hosts[512] = {};
    // The portal's name, and the answer a desktop's connectivity probe expects.
    length = std::snprintf(hosts, sizeof hosts, "%s %s\n%s %s", address.c_str(), url.c_str(),
        "131.107.255.255", "dns.msftncsi.com");
    std::string hostsPath = VeskEnvironment::path(kStaticHosts);
    if (FileUtils::exists(hostsPath.c_str()))
        FileUtils::removeFile(hostsPath.c_str());
    FileUtils::writeBuffer(hostsPath.c_str(), hosts, static_cast<size_t>(length));
    ::chmod(hostsPath.c_str(), 0755);
}

void Controller::writeResolvConf()
{
    std::string path = VeskEnvironment::path(kResolvConf);
    std::string text;
    FileUtils::readToString(path.c_str(), text);
    // Servers already listed are kept; the two public resolvers fill in only when no text was
    // read.
    if (text.empty())
        FileUtils::writeString(path.c_str(), "nameserver 8.8.8.8\nnameserver 1.1.1.1");
}

bool Controller::startWorkstation()
{
    VESK_LOG_INFO("WIFI_MODE_WORK_STATION\n");
    std::string name;
    int linkState = 2;
    if (VeskConnmanInfo::getLinkState(name, linkState) && linkState == 1)
        ProcessUtils::runCommand("ifconfig wlan0 up");
    setPriorityMessage(getAppId(), 2, "TextId_Net_0004");
    int result;
    {
        Connector connector(*this);
        result = connector.run();
    }
    if (result == 0) {
        signalWorkStationStarted();
        writeResolvConf();
    }
    return result == 0;
}

void Controller::stopWorkstation()
{
    VESK_LOG_INFO("Stopping workstation.\n");
    VeskConnmanInfo info;
    VeskConnmanConnect connect;
    DbusConnmanManagerClient::ServiceList services;
    int count = 0;
    info.getServices(services, count);
    if (!services.count("psk") || !services.count("state"))
        VESK_LOG_INFO("BAD Could not retrieve ssid list.\n");
    const auto& paths = services["psk"];
    const auto& states = services["state"];
    for (size_t i = 0; i < paths.size() && i < states.size(); ++i) {
        // Idle services have nothing to disconnect, and Ethernet stays up because it is not part
        // of the Wi-Fi station role.
        if (states[i] == "idle" || paths[i].rfind("/net/connman/service/ethernet", 0) == 0)
            continue;
        if (!DaemonMain::sleepMillis(1000))
            break;
        ProcessUtils::runCommand("ifconfig wlan0 0.0.0.0");
        connect.disconnect(paths[i]);
    }
    signalWorkStationStopped();
}

// Accepts 1 to 63 characters, the limit of a DNS label: letters, digits, hyphen and underscore,
// with no hyphen at either end. "hub_01" passes, "-hub" and "my hub" do not.
bool Controller::isValidHostName(const std::string& name)
{
    if (name.empty() || name.size() > 63 || name.front() == '-' || name.back() == '-')
        return false;
    // unsigned char, because isalnum() is undefined for the negative values that bytes above 127
    // can have as plain char.
    for (unsigned char c : name) {
        if (!(std::isalnum(c) || c == '-' || c == '_'))
            return false;
    }
    return true;
}
