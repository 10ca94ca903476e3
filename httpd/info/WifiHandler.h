#ifndef VESK_HTTPD_INFO_WIFIHANDLER_H
#define VESK_HTTPD_INFO_WIFIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/wifi". Not built yet: answers an empty reply.
class WifiHandler : public InterfaceHttp {
public:
    explicit WifiHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
