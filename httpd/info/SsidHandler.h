#ifndef VESK_HTTPD_INFO_SSIDHANDLER_H
#define VESK_HTTPD_INFO_SSIDHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/info/ssid". Not built yet: answers an empty reply.
class SsidHandler : public InterfaceHttp {
public:
    explicit SsidHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
