#ifndef VESK_HTTPD_INFO_UPLOADAIHANDLER_H
#define VESK_HTTPD_INFO_UPLOADAIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/update/uploadAIScript". Not built yet: answers an empty reply.
class UploadAIHandler : public InterfaceHttp {
public:
    explicit UploadAIHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
