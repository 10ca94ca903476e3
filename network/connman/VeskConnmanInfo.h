#ifndef VESK_NETWORK_CONNMAN_VESKCONNMANINFO_H
#define VESK_NETWORK_CONNMAN_VESKCONNMANINFO_H

#include "network/connman/DbusConnmanManagerClient.h"

#include <map>
#include <string>

class DbusConnmanTechnologyClient;

// The network's state as ConnMan and the kernel see it: the wireless
// interface, the technologies and their power, the Manager state, the
// services; powering, scanning and the process-wide state callback.
class VeskConnmanInfo {
public:
    enum Technology { TECHNOLOGY_WIFI = 1, TECHNOLOGY_ETHERNET = 2 };

    VeskConnmanInfo();
    virtual ~VeskConnmanInfo();
    VeskConnmanInfo(const VeskConnmanInfo&) = delete;
    VeskConnmanInfo& operator=(const VeskConnmanInfo&) = delete;

    // The last wireless interface under /sys/class/net and its link state:
    // 0 up, 1 down, 2 unread. False when there is none.
    static bool getLinkState(std::string& name, int& state);

    void setStateCallback(DbusConnmanManagerClient::StateCallback callback);
    bool selectTechnology(int kind);
    void getTechnologies(std::map<std::string, std::string>& table, int& count);
    int setPowered(int kind, bool on);
    int isPowered(int kind);
    int getState();
    int scan();
    int getServices(DbusConnmanManagerClient::ServiceList& list, int& count);

private:
    DbusConnmanManagerClient* _manager = nullptr;
    DbusConnmanTechnologyClient* _technology = nullptr;
};

#endif
