#ifndef VESK_HTTPD_DEVICE_BUTTONSHANDLER_H
#define VESK_HTTPD_DEVICE_BUTTONSHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/device/buttons". Not built yet: answers an empty reply.
class ButtonsHandler : public InterfaceHttp {
public:
    explicit ButtonsHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
