#ifndef VESK_HTTPD_INFO_USER_USERHANDLER_H
#define VESK_HTTPD_INFO_USER_USERHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/info/user". Not built yet: answers an empty reply.
class UserHandler : public InterfaceHttp {
public:
    explicit UserHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
