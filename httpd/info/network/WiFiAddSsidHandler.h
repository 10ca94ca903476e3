/*
 * A read-only endpoint: GET asks the network store each time, while POST returns 0 without reading
 * the body or writing a reply.
 */
#ifndef VESK_HTTPD_INFO_NETWORK_WIFIADDSSIDHANDLER_H
#define VESK_HTTPD_INFO_NETWORK_WIFIADDSSIDHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/network/hasAddSssid": whether a station network was stored.
class WiFiAddSsidHandler : public InterfaceHttp {
public:
    explicit WiFiAddSsidHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    // Borrowed from the creator and not freed here.
    DbusManagerClient* _client;
};

#endif
