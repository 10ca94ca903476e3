#ifndef VESK_HTTPD_DEVICE_DATACOLLECTIONHANDLER_H
#define VESK_HTTPD_DEVICE_DATACOLLECTIONHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/device/dataCollection". Not built yet: answers an empty reply.
class DataCollectionHandler : public InterfaceHttp {
public:
    explicit DataCollectionHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
