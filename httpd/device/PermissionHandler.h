#ifndef VESK_HTTPD_DEVICE_PERMISSIONHANDLER_H
#define VESK_HTTPD_DEVICE_PERMISSIONHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/device/permission". Not built yet: answers an empty reply.
class PermissionHandler : public InterfaceHttp {
public:
    explicit PermissionHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
