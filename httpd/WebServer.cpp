/*
 * Ties the HTTP server's life to callbacks from the central service. The stop and start callbacks
 * end in stopServer and startServer, which drop or build the single ApiServer under _serverMutex,
 * so calls from two threads cannot interleave. The remaining callbacks reload the HTTPS switch,
 * reset the portal password or reboot.
 */
#include "httpd/WebServer.h"

#include "central/HttpdInfoStore.h"
#include "central/LocalizationInfoStore.h"
#include "common/Logger.h"
#include "common/ProcessUtils.h"
#include "httpd/ApiServer.h"
#include "httpd/TokenDB.h"

namespace {

const int kRebootTimer = 1;

} // namespace

WebServer::WebServer()
{
    enableSignals();
}

WebServer::~WebServer()
{
    // The ApiServer was given a pointer to this object, so it goes before the client registration
    // and the token database do.
    stopServer();
    DbusManagerClient::clearInstance(this);
    TokenDB::destroyInstance();
}

bool WebServer::begin()
{
    // Only 1 counts as connected; with any other result nothing is registered and no heartbeat
    // starts.
    if (connect() != 1)
        return false;
    DbusManagerClient::setInstance(this);
    registerWatchDog();
    return true;
}

void WebServer::startServer()
{
    std::lock_guard<std::mutex> guard(_serverMutex);
    // A repeated start while Started skips the language step, finds _server set and changes
    // nothing.
    if (_state != Started) {
        // Writes the default language back when the stored one is unknown,
        // before the first request can set one.
        std::string language;
        getLocalizationInfoStore()->getLanguage(language);
    }
    if (!_server) {
        _server = std::make_unique<ApiServer>(this);
        _server->start();
    }
    _state = Started;
}

void WebServer::stopServer()
{
    std::lock_guard<std::mutex> guard(_serverMutex);
    if (_server) {
        // Polling ends before the object is freed, and the lock is held throughout, so the HTTPS
        // reload cannot meet a half-destroyed server.
        _server->stopPolling();
        _server.reset();
    }
    _state = Stopped;
}

WebServer::State WebServer::state() const
{
    std::lock_guard<std::mutex> guard(_serverMutex);
    return _state;
}

int WebServer::onPropertyUpdateWebServerProcessStopped(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertyUpdateWebServerProcessStopped\n");
    stopServer();
    return 1;
}

int WebServer::onPropertyUpdateWebServerProcessRestarted(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertyUpdateWebServerProcessRestarted\n");
    startServer();
    return 1;
}

int WebServer::onPropertyUpdateRESTfulProcessStopped(int signalId)
{
    return onPropertyUpdateWebServerProcessStopped(signalId);
}

int WebServer::onPropertyUpdateRESTfulProcessStarted(int /*signalId*/)
{
    VESK_LOG_INFO("onPropertyUpdateRESTfulProcessStarted\n");
    // Stays true unless the store writes to it, so an unanswered query still starts the server.
    bool webEnabled = true;
    getHttpdInfoStore()->getWebEnabled(webEnabled);
    if (webEnabled)
        startServer();
    return 1;
}

int WebServer::onPropertyUpdateRESTfulDeviceDeleted(int /*signalId*/)
{
    VESK_LOG_INFO("On device deleted\n");
    TokenDB::getInstance()->portalUserUpdate("admin", TokenDB::defaultPassword());
    return 1;
}

int WebServer::onPropertyUpdatePortalHttpsEnabled(int /*signalId*/)
{
    std::lock_guard<std::mutex> guard(_serverMutex);
    if (_server)
        _server->reloadPortalHttpsEnabled();
    return 1;
}

int WebServer::onPropertyUpdateTimeOut(int appId, int timerId)
{
    // Timers of other applications are ignored: (6, 1) reboots, (6, 2) is only logged.
    if (appId != getAppId())
        return 1;
    VESK_LOG_INFO("onPropertyUpdateTimeOut::appId=[%d] and id=[%d]\n", appId, timerId);
    if (timerId == kRebootTimer)
        ProcessUtils::systemReboot(false);
    return 1;
}
