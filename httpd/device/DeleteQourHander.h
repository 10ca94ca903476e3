#ifndef VESK_HTTPD_DEVICE_DELETEQOURHANDER_H
#define VESK_HTTPD_DEVICE_DELETEQOURHANDER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/device/deleteQuor": asks the cloud client to remove the
// hub from the cloud (signal 208) without waiting for it.
class DeleteQourHander : public InterfaceHttp {
public:
    explicit DeleteQourHander(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
