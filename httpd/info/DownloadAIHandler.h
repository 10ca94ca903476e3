#ifndef VESK_HTTPD_INFO_DOWNLOADAIHANDLER_H
#define VESK_HTTPD_INFO_DOWNLOADAIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/update/scriptIA.ai". Not built yet: answers an empty reply.
class DownloadAIHandler : public InterfaceHttp {
public:
    explicit DownloadAIHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
