#ifndef VESK_HTTPD_DEVICE_HARDWAREINFOHANDLER_H
#define VESK_HTTPD_DEVICE_HARDWAREINFOHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/device/hardwareInfo": the system information that the health
// supervisors publish in text 5.
class HardwareInfoHandler : public InterfaceHttp {
public:
    explicit HardwareInfoHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    DbusManagerClient* _client;
};

#endif
