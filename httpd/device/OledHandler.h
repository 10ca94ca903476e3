#ifndef VESK_HTTPD_DEVICE_OLEDHANDLER_H
#define VESK_HTTPD_DEVICE_OLEDHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/device/oled". Not built yet: answers an empty reply.
class OledHandler : public InterfaceHttp {
public:
    explicit OledHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
