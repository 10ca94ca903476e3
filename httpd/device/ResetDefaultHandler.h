/*
 * Declares a handler that keeps a client pointer and reaches the stores through it when a GET
 * arrives.
 */
#ifndef VESK_HTTPD_DEVICE_RESETDEFAULTHANDLER_H
#define VESK_HTTPD_DEVICE_RESETDEFAULTHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/device/resetDefault": every store back to its defaults.
class ResetDefaultHandler : public InterfaceHttp {
public:
    explicit ResetDefaultHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Not owned: the class never deletes it, so the client must outlive the handler.
    DbusManagerClient* _client;
};

#endif
