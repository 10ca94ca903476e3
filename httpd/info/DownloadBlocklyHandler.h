/*
 * Declares a GET-only download of the workspace; a POST is accepted with 0 but changes neither the
 * store nor the reply.
 */
#ifndef VESK_HTTPD_INFO_DOWNLOADBLOCKLYHANDLER_H
#define VESK_HTTPD_INFO_DOWNLOADBLOCKLYHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/update/downloadBlocklyWorkspace.vpl": the framed workspace.
class DownloadBlocklyHandler : public InterfaceHttp {
public:
    explicit DownloadBlocklyHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    // The class has no cleanup for this pointer; whoever made the client keeps it.
    DbusManagerClient* _client;
};

#endif
