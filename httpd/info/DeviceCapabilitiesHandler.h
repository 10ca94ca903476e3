#ifndef VESK_HTTPD_INFO_DEVICECAPABILITIESHANDLER_H
#define VESK_HTTPD_INFO_DEVICECAPABILITIESHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/blockly/deviceCapabilities": the block capabilities file,
// read once per process as soon as it holds something.
class DeviceCapabilitiesHandler : public InterfaceHttp {
public:
    explicit DeviceCapabilitiesHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    DbusManagerClient* _client;
};

#endif
