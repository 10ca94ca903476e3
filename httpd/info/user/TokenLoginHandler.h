/*
 * Logging in is a POST only; GET returns 0 and leaves the reply untouched.
 */
#ifndef VESK_HTTPD_INFO_USER_TOKENLOGINHANDLER_H
#define VESK_HTTPD_INFO_USER_TOKENLOGINHANDLER_H

#include "httpd/InterfaceHttp.h"

class TokenDB;

// POST "/api/v1/info/user/login" {"user", "pass"}: a new access token.
class TokenLoginHandler : public InterfaceHttp {
public:
    TokenLoginHandler();
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // The instance from TokenDB::getInstance, which TokenLogoutHandler also uses.
    TokenDB* _tokenDb;
};

#endif
