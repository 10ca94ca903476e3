#ifndef VESK_HTTPD_INFO_NETWORK_NETWORKWIFIHANDLER_H
#define VESK_HTTPD_INFO_NETWORK_NETWORKWIFIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// "/api/v1/network/wifi": which network services run (web portal, LAN
// discovery, cloud, Wi-Fi).
class NetworkWifiHandler : public InterfaceHttp {
public:
    explicit NetworkWifiHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
