#ifndef VESK_HTTPD_INFO_NETWORK_WIFIADDSSIDHANDLER_H
#define VESK_HTTPD_INFO_NETWORK_WIFIADDSSIDHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/network/hasAddSssid". Not built yet: answers an empty reply.
class WiFiAddSsidHandler : public InterfaceHttp {
public:
    explicit WiFiAddSsidHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
