/*
 * The token to end comes from the POST body; GET does nothing and returns 0.
 */
#ifndef VESK_HTTPD_INFO_USER_TOKENLOGOUTHANDLER_H
#define VESK_HTTPD_INFO_USER_TOKENLOGOUTHANDLER_H

#include "httpd/InterfaceHttp.h"

class TokenDB;

// POST "/api/v1/info/user/logout" {"access-token"}: ends the named token.
class TokenLogoutHandler : public InterfaceHttp {
public:
    TokenLogoutHandler();
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // The instance from TokenDB::getInstance; it is not released here.
    TokenDB* _tokenDb;
};

#endif
