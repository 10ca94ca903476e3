#ifndef VESK_HTTPD_DEVICE_REBOOTHANDLER_H
#define VESK_HTTPD_DEVICE_REBOOTHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/device/reboot": answers at once and arms the web
// server's timer 1, whose expiry reboots the board.
class RebootHandler : public InterfaceHttp {
public:
    explicit RebootHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
