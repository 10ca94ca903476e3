/*
 * Declares the rename handler, which works on a client it is given and does not own.
 */
#ifndef VESK_HTTPD_DEVICE_DEVICENAMEHANDLER_H
#define VESK_HTTPD_DEVICE_DEVICENAMEHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/device/deviceName" {"deviceName"}: renames the device.
class DeviceNameHandler : public InterfaceHttp {
public:
    explicit DeviceNameHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Not deleted here, so it must outlive the handler; a post checks it for null before use.
    DbusManagerClient* _client;
};

#endif
