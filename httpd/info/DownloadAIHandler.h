/*
 * Declares a download handler: GET is defined out of line, while POST is an inline no-op that
 * returns 0 and leaves the reply as it was.
 */
#ifndef VESK_HTTPD_INFO_DOWNLOADAIHANDLER_H
#define VESK_HTTPD_INFO_DOWNLOADAIHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/update/scriptIA.ai": the framed AS script.
class DownloadAIHandler : public InterfaceHttp {
public:
    explicit DownloadAIHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    DbusManagerClient* _client;
};

#endif
