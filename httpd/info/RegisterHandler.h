#ifndef VESK_HTTPD_INFO_REGISTERHANDLER_H
#define VESK_HTTPD_INFO_REGISTERHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// "/api/v1/info/register": GET whether the hub is registered ({"Register"}
// as the text "true" or "false"); POST raises signal 0.
class RegisterHandler : public InterfaceHttp {
public:
    explicit RegisterHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
