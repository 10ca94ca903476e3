/*
 * Declares the device information handler, which reads through a client it is given and does not
 * own.
 */
#ifndef VESK_HTTPD_DEVICE_INFOHANDLER_H
#define VESK_HTTPD_DEVICE_INFOHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/device/info": the device information with its sensor readings.
class InfoHandler : public InterfaceHttp {
public:
    explicit InfoHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Must be non-null and outlive the handler, since a GET dereferences it unchecked.
    DbusManagerClient* _client;
};

#endif
