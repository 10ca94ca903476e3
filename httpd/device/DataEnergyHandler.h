#ifndef VESK_HTTPD_DEVICE_DATAENERGYHANDLER_H
#define VESK_HTTPD_DEVICE_DATAENERGYHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/device/dataEnergy" {"from", "to"}: the relay energy rows of a
// month range.
class DataEnergyHandler : public InterfaceHttp {
public:
    explicit DataEnergyHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
