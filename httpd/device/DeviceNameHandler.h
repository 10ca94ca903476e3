#ifndef VESK_HTTPD_DEVICE_DEVICENAMEHANDLER_H
#define VESK_HTTPD_DEVICE_DEVICENAMEHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/device/deviceName". Not built yet: answers an empty reply.
class DeviceNameHandler : public InterfaceHttp {
public:
    explicit DeviceNameHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
