#ifndef VESK_CENTRAL_NETWORKINFOSTORE_H
#define VESK_CENTRAL_NETWORKINFOSTORE_H

#include <map>
#include <string>

class DbusManagerClient;

// Items and texts of the network side: interface name, addresses, station
// credentials, hotspot name and passphrase, network mode, LAN discovery and
// the list of scanned networks.
class NetWorkInfoStore {
public:
    explicit NetWorkInfoStore(DbusManagerClient* client);
    virtual ~NetWorkInfoStore();

    int getInterfaceName(std::string& out);
    int getItem401(std::string& out);

    int setPrivateIp4(const std::string& ip);
    int getPrivateIp4(std::string& out);
    int setPublicIp4(const std::string& ip);
    int getPublicIp4(std::string& out);
    int setSsid(const std::string& ssid);
    int getSsid(std::string& out);

    // Whether the tether setters would store the value: a passphrase of at
    // least 8 characters, a name that is not empty, both within an item.
    static bool acceptsTetherPassword(const std::string& passphrase);
    static bool acceptsTetherSsid(const std::string& ssid);

    int setTetherPassword(const std::string& passphrase);
    int getTetherPassword(std::string& out);

    int setNetworkMode(int mode);
    int getNetworkMode(int& out);

    int setWifiCredentials(const std::string& ssid, const std::string& passphrase);
    int getWifiCredentials(std::string& ssid, std::string& passphrase);

    int setTetherSsid(const std::string& ssid);
    int getTetherSsid(std::string& out);

    int setItem411(const std::string& key, const std::string& value);
    int getItem411(std::string& key, std::string& value);

    int setMulticastEnabled(bool enabled);
    int getMulticastEnabled(bool& out);

    int setSsidList(const std::map<std::string, std::string>& ssids);
    int getSsidList(std::map<std::string, std::string>& out);

    std::string getNetworkFingerprint();
    void getLocalDomain(std::string& out);

    void resetToDefault() { }

private:
    int getValue(int id, std::string& out);
    int getTetherDefaultPassword(std::string& out);

    DbusManagerClient* _client;
    std::string _key;
};

#endif
