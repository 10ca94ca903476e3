#ifndef VESK_HTTPD_DEVICE_DELETEQOURHANDER_H
#define VESK_HTTPD_DEVICE_DELETEQOURHANDER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/device/deleteQuor". Not built yet: answers an empty reply.
class DeleteQourHander : public InterfaceHttp {
public:
    explicit DeleteQourHander(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
