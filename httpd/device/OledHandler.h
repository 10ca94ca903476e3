#ifndef VESK_HTTPD_DEVICE_OLEDHANDLER_H
#define VESK_HTTPD_DEVICE_OLEDHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/device/oled": the display page configuration, passed
// through as JSON.
class OledHandler : public InterfaceHttp {
public:
    explicit OledHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
