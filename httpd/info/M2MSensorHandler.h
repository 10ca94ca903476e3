#ifndef VESK_HTTPD_INFO_M2MSENSORHANDLER_H
#define VESK_HTTPD_INFO_M2MSENSORHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/m2m/sensor". Not built yet: answers an empty reply.
class M2MSensorHandler : public InterfaceHttp {
public:
    explicit M2MSensorHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
