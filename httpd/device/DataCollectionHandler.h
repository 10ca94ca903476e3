#ifndef VESK_HTTPD_DEVICE_DATACOLLECTIONHANDLER_H
#define VESK_HTTPD_DEVICE_DATACOLLECTIONHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/device/dataCollection" {"from", "to"}: the collected sensor
// rows of a month range, one element per file.
class DataCollectionHandler : public InterfaceHttp {
public:
    explicit DataCollectionHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
