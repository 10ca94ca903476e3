/*
 * Brings a ConnMan Wi-Fi service up or down, over D-Bus or through its settings file and
 * connmanctl. connect hands the credentials to the agent, registers that agent with the manager,
 * then opens a client for the requested service and lets its state decide whether a Connect call
 * is needed. Between failed attempts it scans and asks hasAuthError whether the key was refused.
 * connectWithCtl is a separate route that uses writeSettings and an external command instead of
 * the agent. connect and disconnect replace the same service client, so calls on one object must
 * not overlap.
 */
#include "network/connman/VeskConnmanConnect.h"

#include "common/DaemonMain.h"
#include "common/FileUtils.h"
#include "common/IniTextUtils.h"
#include "common/LogText.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "common/VeskEnvironment.h"
#include "network/connman/ConnmanCommon.h"
#include "network/connman/DbusConnmanAgentServer.h"
#include "network/connman/DbusConnmanManagerClient.h"
#include "network/connman/DbusConnmanServiceClient.h"
#include "network/connman/DbusConnmanTechnologyClient.h"

namespace {
const char* const kWifiPath = "/net/connman/technology/wifi";
const char* const kAgentPath = "/vesk/agent";
const int kAgentExportMillis = 500;
}

// The agent and the service client stay null here: connect creates the agent on first use, and the
// service client depends on a path that only the caller knows.
VeskConnmanConnect::VeskConnmanConnect()
{
    _manager = new DbusConnmanManagerClient();
    if (!_manager->init())
        VESK_LOG_INFO("Failed to initialize connmanManager.\n");
    _wifi = new DbusConnmanTechnologyClient();
    _wifi->init(kWifiPath);
}

VeskConnmanConnect::~VeskConnmanConnect()
{
    delete _wifi;
    delete _agent;
    // Unregistering goes through the manager client, so that client is deleted only afterwards.
    if (_manager)
        _manager->unregisterAgent();
    delete _manager;
    delete _service;
}

// The id taken from the path serves as both directory name and ini section. All edits happen on
// the text in memory and the file is written once at the end, so a failed edit leaves it
// untouched.
void VeskConnmanConnect::writeSettings(
    const std::string& name, const std::string& path, const std::string& passphrase)
{
    std::string id = ConnmanValues::serviceId(path);
    // The id becomes part of a file path and the values become ini lines, so they are checked
    // before a path is built from them.
    if (!ConnmanValues::isValidServiceId(id) || !ConnmanValues::isSafeLine(name)
        || !ConnmanValues::isSafeLine(passphrase)) {
        VESK_LOG_INFO("Writing to connman ini failed.\n");
        return;
    }
    std::string file = VeskEnvironment::path("/var/lib/connman/" + id + "/settings");
    std::string text;
    // A file that can't be read is only logged; the three settings are still added and the write
    // goes ahead.
    if (!FileUtils::readToString(file.c_str(), text))
        VESK_LOG_INFO("[%s] does not exist.\n", LogText::escape(file).c_str());
    bool done = IniTextUtils::setValue(text, id, "Name", name)
        && IniTextUtils::setValue(text, id, "Passphrase", passphrase)
        && IniTextUtils::setValue(text, id, "Autoconnect", "true")
        && FileUtils::writeString(file.c_str(), text);
    if (!done) {
        VESK_LOG_INFO("Writing to connman ini failed.\n");
        return;
    }
    VESK_LOG_INFO("Written to connman ini [%s].\n", LogText::escape(file).c_str());
    // Only a successful write waits here. With the extra second in connectWithCtl, connmanctl then
    // runs about 3 s after the write, but after 1 s if the write was refused.
    DaemonMain::sleepMillis(2000);
}

// CONNECT_OK means that the service was already active or in progress, or that a Connect call
// succeeded. It doesn't promise internet access: a service in the ready state also returns it.
int VeskConnmanConnect::connect(
    const std::string& name, const std::string& path, const std::string& passphrase)
{
    VESK_LOG_INFO("Connecting to %s.\n", path.c_str());
    if (!_agent)
        _agent = new DbusConnmanAgentServer();
    // The agent gets the name and passphrase before it is registered, so it can answer as soon as
    // ConnMan asks for them.
    _agent->init(name, passphrase);
    if (!_manager->registerAgent(kAgentPath)) {
        VESK_LOG_INFO("BAD Unable to set agent on.\n");
        return CONNECT_NO_AGENT;
    }
    if (path.empty() || name.empty() || !ConnmanValues::isSafeLine(name)) {
        VESK_LOG_INFO("CONNMAN_WORKSTATION_ERROR_INVALID_PSK\n");
        return CONNECT_INVALID;
    }
    // init has exported the agent object and owned its name already.
    DbusConnmanAgentServer::waitExported(kAgentExportMillis);
    // The client of an earlier call may belong to another path, so each attempt starts with a new
    // one, which stays in _service afterwards.
    delete _service;
    _service = new DbusConnmanServiceClient();
    if (!_service->init(path)) {
        VESK_LOG_INFO("BAD Invalid PSK.\n");
        return CONNECT_INVALID;
    }
    VESK_LOG_INFO("connect to an access point\n");
    // The service's own state decides, not the Manager's: a wired
    // connection being online says nothing about this Wi-Fi service.
    int state = _service->getState();
    VESK_LOG_INFO("State:[%d]\n", state);
    switch (state) {
    case CONNMAN_STATE_UNDETERMINED:
        VESK_LOG_INFO("INFO unknown status.\n");
        return CONNECT_FAILED;
    case CONNMAN_STATE_READY:
        VESK_LOG_INFO("INFO connected but can't access internet.\n");
        break;
    case CONNMAN_STATE_ASSOCIATION:
        VESK_LOG_INFO("Associating.\n");
        break;
    case CONNMAN_STATE_CONFIGURATION:
        VESK_LOG_INFO("Configuring.\n");
        break;
    case CONNMAN_STATE_ONLINE:
        VESK_LOG_INFO("INFO wifi already connected.\n");
        break;
    case CONNMAN_STATE_IDLE:
    case CONNMAN_STATE_FAILURE: {
        VESK_LOG_INFO("start connection\n");
        bool connected = false;
        // Up to three attempts. Each failure costs a scan and a 2 s wait, so three failures take
        // at least 6 s before CONNECT_FAILED.
        for (int attempt = 0; attempt < 3 && !connected; ++attempt) {
            if (_service->connect()) {
                VESK_LOG_INFO("INFO connect() successful.\n");
                DaemonMain::sleepMillis(1000);
                connected = true;
                break;
            }
            VESK_LOG_INFO("SCAN.\n");
            _wifi->scan();
            // The sleep returns false when the daemon is stopping, which ends the retries at once.
            if (!DaemonMain::sleepMillis(2000))
                return CONNECT_FAILED;
            // Another attempt with the same refused key can't help, so this leaves the loop early
            // with its own result.
            if (hasAuthError())
                return CONNECT_WRONG_KEY;
        }
        if (!connected) {
            VESK_LOG_INFO("INFO connect() failed.\n");
            return CONNECT_FAILED;
        }
        break;
    }
    default:
        break;
    }
    _service->setAutoConnect(false);
    return CONNECT_OK;
}

// Returns nothing, so the caller has to read the service state to learn the outcome. The id is
// passed as its own argument, not as part of a shell line.
void VeskConnmanConnect::connectWithCtl(
    const std::string& name, const std::string& path, const std::string& passphrase)
{
    VESK_LOG_INFO("INFO Connecting via ctl.\n");
    std::string id = ConnmanValues::serviceId(path);
    if (!ConnmanValues::isValidServiceId(id)) {
        VESK_LOG_INFO("BAD service id refused.\n");
        return;
    }
    writeSettings(name, path, passphrase);
    DaemonMain::sleepMillis(1000);
    ProcessUtils::runArgv({ "connmanctl", "connect", id });
    DaemonMain::sleepMillis(2000);
    VESK_LOG_INFO("Executed connmanctl connect.\n");
}

// Returns 0 once a client for the path is ready and the calls were made; their own results are not
// passed on.
int VeskConnmanConnect::disconnect(const std::string& path)
{
    if (path.empty())
        return -1;
    delete _service;
    _service = new DbusConnmanServiceClient();
    if (!_service->init(path))
        return -1;
    _service->disconnect();
    _service->setAutoConnect(false);
    delete _service;
    _service = nullptr;
    return 0;
}

// Uses a local client, so the one kept by connect stays as it is.
int VeskConnmanConnect::remove(const std::string& path)
{
    DbusConnmanServiceClient service;
    if (!service.init(path))
        return -1;
    service.remove();
    return 0;
}

int VeskConnmanConnect::getState()
{
    return _manager ? _manager->getState() : -1;
}

int VeskConnmanConnect::getServiceState(const std::string& path)
{
    DbusConnmanServiceClient service;
    if (!service.init(path))
        return CONNMAN_STATE_UNDETERMINED;
    return service.getState();
}

// The last error is static in the agent class, not tied to this object; the _agent test keeps the
// answer false until connect has created an agent.
bool VeskConnmanConnect::hasAuthError()
{
    return _agent && DbusConnmanAgentServer::getLastError() == "invalid-key";
}
