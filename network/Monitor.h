#ifndef VESK_NETWORK_MONITOR_H
#define VESK_NETWORK_MONITOR_H

#include "network/connman/DbusConnmanManagerClient.h"

#include <string>

class Controller;
class VeskConnmanInfo;

// One check of the internet connection while the hub is a station.
class Monitor {
public:
    explicit Monitor(Controller& controller);
    ~Monitor();
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void setStateCallback(DbusConnmanManagerClient::StateCallback callback);
    // ConnMan's manager state is online or ready.
    bool hasInternet();
    // Item 402: the private address of the Wi-Fi interface, else of eth0.
    bool updatePrivateIp();
    bool getIp4(const std::string& interfaceName);
    bool renewDhcp(const std::string& interfaceName);

    // A name that may be given to dhclient.
    static bool isValidInterfaceName(const std::string& name);

private:
    VeskConnmanInfo* _info = nullptr;
    std::string _interface;
    Controller& _controller;
};

#endif
