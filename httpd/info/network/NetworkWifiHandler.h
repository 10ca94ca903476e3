#ifndef VESK_HTTPD_INFO_NETWORK_NETWORKWIFIHANDLER_H
#define VESK_HTTPD_INFO_NETWORK_NETWORKWIFIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/network/wifi". Not built yet: answers an empty reply.
class NetworkWifiHandler : public InterfaceHttp {
public:
    explicit NetworkWifiHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
