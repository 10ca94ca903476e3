#ifndef VESK_HTTPD_INFO_NETWORK_WIFISTATUSHANDLER_H
#define VESK_HTTPD_INFO_NETWORK_WIFISTATUSHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/network/isOnline": whether the hub is online as a Wi-Fi station.
class WiFiStatusHandler : public InterfaceHttp {
public:
    explicit WiFiStatusHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    DbusManagerClient* _client;
};

#endif
