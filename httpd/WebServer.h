#ifndef VESK_HTTPD_WEBSERVER_H
#define VESK_HTTPD_WEBSERVER_H

#include "central/DbusManagerClient.h"

#include <memory>
#include <mutex>

class ApiServer;

// The main object of veskHttpd (app id 6): starts and stops the HTTP server
// when the central service asks, reloads the HTTPS switch, reboots on its
// delayed-reboot timer and resets the portal account when the hub is
// deleted from the cloud.
class WebServer : public DbusManagerClient {
public:
    enum State { Stopped = 1, Started = 2 };

    WebServer();
    ~WebServer() override;

    // Connects to the central service, registers as the process's client and
    // starts the heartbeat. False when the service cannot be reached.
    bool begin();

    // Start and stop may come from the main thread and the dispatch thread
    // at once: they are serialised.
    void startServer();
    void stopServer();
    State state() const;

    int onPropertyUpdateWebServerProcessStopped(int signalId) override;
    int onPropertyUpdateWebServerProcessRestarted(int signalId) override;
    int onPropertyUpdateRESTfulProcessStopped(int signalId) override;
    int onPropertyUpdateRESTfulProcessStarted(int signalId) override;
    int onPropertyUpdateRESTfulDeviceDeleted(int signalId) override;
    int onPropertyUpdatePortalHttpsEnabled(int signalId) override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;
    int getAppId() override { return 6; }

private:
    mutable std::mutex _serverMutex;
    std::unique_ptr<ApiServer> _server;
    State _state = Stopped;
};

#endif
