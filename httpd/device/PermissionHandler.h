/*
 * Declares an HTTP handler whose GET fills a reply string and whose POST also takes a request
 * body, with a client pointer as its one field.
 */
#ifndef VESK_HTTPD_DEVICE_PERMISSIONHANDLER_H
#define VESK_HTTPD_DEVICE_PERMISSIONHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// "/api/v1/device/permission": whether sensor and energy data are collected.
class PermissionHandler : public InterfaceHttp {
public:
    explicit PermissionHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
