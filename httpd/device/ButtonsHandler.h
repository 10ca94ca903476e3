#ifndef VESK_HTTPD_DEVICE_BUTTONSHANDLER_H
#define VESK_HTTPD_DEVICE_BUTTONSHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/device/buttons": the relay button list, read and replaced.
// A posted list raises signal 11 for the hardware daemon.
class ButtonsHandler : public InterfaceHttp {
public:
    explicit ButtonsHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
