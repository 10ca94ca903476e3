#ifndef VESK_HTTPD_INFO_LANGUAGEHANDLER_H
#define VESK_HTTPD_INFO_LANGUAGEHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// GET, POST "/api/v1/info/language". Not built yet: answers an empty reply.
class LanguageHandler : public InterfaceHttp {
public:
    explicit LanguageHandler(DbusManagerClient* client)
        : _client(client)
    {
    }
    int handleGet(std::string& /*reply*/) override { return 0; }
    int handlePost(const std::string& /*body*/, std::string& /*reply*/) override { return 0; }

private:
    [[maybe_unused]] DbusManagerClient* _client;
};

#endif
