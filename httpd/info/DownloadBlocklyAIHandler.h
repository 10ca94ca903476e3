/*
 * Declares a handler that only has work to do on GET; its POST ignores the body, returns 0 and
 * writes no reply.
 */
#ifndef VESK_HTTPD_INFO_DOWNLOADBLOCKLYAIHANDLER_H
#define VESK_HTTPD_INFO_DOWNLOADBLOCKLYAIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/update/downloadBlocklyWorkspace.ai": the framed script.
class DownloadBlocklyAIHandler : public InterfaceHttp {
public:
    explicit DownloadBlocklyAIHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    // Held but not owned, so it must stay valid while the handler is in use.
    DbusManagerClient* _client;
};

#endif
