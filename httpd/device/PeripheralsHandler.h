#ifndef VESK_HTTPD_DEVICE_PERIPHERALSHANDLER_H
#define VESK_HTTPD_DEVICE_PERIPHERALSHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// "/api/v1/device/peripherals": sensors, display, touch button and the
// program runners; a POST asks for the changes the device supports.
class PeripheralsHandler : public InterfaceHttp {
public:
    explicit PeripheralsHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
