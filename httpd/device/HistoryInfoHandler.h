#ifndef VESK_HTTPD_DEVICE_HISTORYINFOHANDLER_H
#define VESK_HTTPD_DEVICE_HISTORYINFOHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET "/api/v1/device/history". Not built yet: answers an empty reply.
class HistoryInfoHandler : public InterfaceHttp {
public:
    explicit HistoryInfoHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
