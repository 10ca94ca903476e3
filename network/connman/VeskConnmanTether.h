#ifndef VESK_NETWORK_CONNMAN_VESKCONNMANTETHER_H
#define VESK_NETWORK_CONNMAN_VESKCONNMANTETHER_H

#include <string>
#include <vector>

class DbusConnmanManagerClient;
class DbusConnmanTechnologyClient;

// Switches ConnMan's Wi-Fi tethering (the hub's hotspot).
class VeskConnmanTether {
public:
    VeskConnmanTether() = default;
    ~VeskConnmanTether();
    VeskConnmanTether(const VeskConnmanTether&) = delete;
    VeskConnmanTether& operator=(const VeskConnmanTether&) = delete;

    bool init();
    // Name of 1 to 32 bytes, passphrase of at least 8; identifier,
    // passphrase and the switch are set in this order.
    bool start(const std::string& name, const std::string& passphrase);
    bool stop();
    bool isTethering();
    bool getTetheringClients(std::vector<std::string>& list);

private:
    DbusConnmanTechnologyClient* _wifi = nullptr;
    DbusConnmanManagerClient* _manager = nullptr;
};

#endif
