#ifndef VESK_HTTPD_INFO_LANGUAGEHANDLER_H
#define VESK_HTTPD_INFO_LANGUAGEHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// "/api/v1/info/language": GET the portal language and whether the cloud
// sets it; POST changes both.
class LanguageHandler : public InterfaceHttp {
public:
    explicit LanguageHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
