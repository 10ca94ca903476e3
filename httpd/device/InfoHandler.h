#ifndef VESK_HTTPD_DEVICE_INFOHANDLER_H
#define VESK_HTTPD_DEVICE_INFOHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/device/info". Not built yet: answers an empty reply.
class InfoHandler : public InterfaceHttp {
public:
    explicit InfoHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
