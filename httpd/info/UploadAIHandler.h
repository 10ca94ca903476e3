#ifndef VESK_HTTPD_INFO_UPLOADAIHANDLER_H
#define VESK_HTTPD_INFO_UPLOADAIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/update/uploadAIScript": imports a framed AS script; the outcome is
// pushed as a notification.
class UploadAIHandler : public InterfaceHttp {
public:
    explicit UploadAIHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
