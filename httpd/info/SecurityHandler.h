#ifndef VESK_HTTPD_INFO_SECURITYHANDLER_H
#define VESK_HTTPD_INFO_SECURITYHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// "/api/v1/info/security": the HTTPS portal and login page switches. A POST
// changes them only when both are given as booleans.
class SecurityHandler : public InterfaceHttp {
public:
    explicit SecurityHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
