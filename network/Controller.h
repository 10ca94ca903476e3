#ifndef VESK_NETWORK_CONTROLLER_H
#define VESK_NETWORK_CONTROLLER_H

#include "central/DbusManagerClient.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

// veskNetwork's main object: the four-state machine that decides how the
// hub is online (scan, access point, station connection, internet monitor),
// and the access point with its captive DNS.
class Controller : public DbusManagerClient {
public:
    enum State { STATE_SCAN = 0, STATE_ACCESS_POINT = 1, STATE_CONNECTING = 2, STATE_MONITOR = 3 };

    Controller();
    ~Controller() override;

    int onPropertyUpdateWebServerUserChanged(std::string user, std::string password) override;
    int onPropertyUpdateWebServerSsidChanged(std::string ssid, std::string passphrase) override;
    int onPropertyUpdateWebServerUserIsLoggedIn(int signalId) override;
    int onPropertyUpdateWorkStationStarted(int signalId) override;
    int onPropertyUpdateWorkStationStopped(int signalId) override;
    int onPropertyUpdateRESTfulUserInvalided(int signalId) override;
    int onPropertyUpdateInternetErrorConnection(int signalId) override;
    int onPropertyUpdateTimeOut(int appId, int timerId) override;
    int getAppId() override { return 5; }

    void setState(int state);
    int getState();
    void setTestMode() { _testMode = true; }
    bool isTestMode() const { return _testMode; }

    // One pass of the state machine.
    void step();
    bool scanWifi();
    bool connectWorkstation();
    // The station made by connectWorkstation is still on its Wi-Fi service
    // with the stored pair.
    bool stationStillConnected();
    bool enterAccessPointMode();

    void checkTechnologies();
    bool hasTechnology(const std::string& word);
    // ConnMan's new Manager state (GLib loop thread).
    void onNetStatusChanged(const std::string& state);
    // One command of the console test mode; false ends the program.
    bool selectMode(int mode);

    // Access point and captive DNS.
    void startAccessPoint();
    void stopAccessPoint();
    void stopDnsmasq();
    void startDNS();
    void configureDnsmasq(const std::string& address);
    void writeResolvConf();

    // Station.
    bool startWorkstation();
    void stopWorkstation();

    // A name that may be given to hostnamectl: 1 to 63 letters, digits, "-"
    // or "_", not starting or ending with "-".
    static bool isValidHostName(const std::string& name);

private:
    bool _testMode = false;
    int _state = STATE_SCAN;
    std::mutex _stateMutex;
    int _connectFailures = 0;
    bool _accessPointActive = false;
    bool _workstationConnected = false;
    // The pair the station joined with.
    std::string _stationSsid;
    std::string _stationPassphrase;
    std::atomic<bool> _userLoggedIn { false };
    // New credentials arrived (signal 1): connect with them even while a
    // station connection exists.
    std::atomic<bool> _newCredentials { false };
    int _wifiTechnology = 0;
    int _accessPointDuration = 150000;
    std::map<std::string, std::string> _technologies;

    std::mutex _dnsmasqMutex;
    int _dnsmasqPid = 0; // our own dnsmasq, 0 when none runs
};

#endif
