#ifndef VESK_HTTPD_INFO_URLHANDLER_H
#define VESK_HTTPD_INFO_URLHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/info/url". Not built yet: answers an empty reply.
class UrlHandler : public InterfaceHttp {
public:
    explicit UrlHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
