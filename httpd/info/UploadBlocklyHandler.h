#ifndef VESK_HTTPD_INFO_UPLOADBLOCKLYHANDLER_H
#define VESK_HTTPD_INFO_UPLOADBLOCKLYHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// POST "/api/v1/update/uploadBlocklyWorkspace": imports a framed workspace; the
// outcome is pushed as a notification.
class UploadBlocklyHandler : public InterfaceHttp {
public:
    explicit UploadBlocklyHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
