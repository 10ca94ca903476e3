#ifndef VESK_HTTPD_INFO_USER_USERHANDLER_H
#define VESK_HTTPD_INFO_USER_USERHANDLER_H

#include "httpd/InterfaceHttp.h"

class DbusManagerClient;

// "/api/v1/info/user": GET the account and Wi-Fi summary with the e-mail
// masked and a fixed mask for the passphrase (empty when none is stored);
// POST a first-run setup request (Wi-Fi pair, cloud address, owner account),
// applied only when all five members are texts.
class UserHandler : public InterfaceHttp {
public:
    explicit UserHandler(DbusManagerClient* client);
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    DbusManagerClient* _client;
};

#endif
