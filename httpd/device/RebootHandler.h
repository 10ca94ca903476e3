#ifndef VESK_HTTPD_DEVICE_REBOOTHANDLER_H
#define VESK_HTTPD_DEVICE_REBOOTHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/device/reboot". Not built yet: answers an empty reply.
class RebootHandler : public InterfaceHttp {
public:
    explicit RebootHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
