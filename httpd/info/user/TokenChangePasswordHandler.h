/*
 * Works on the token database alone and needs no client; GET returns 0 without a reply.
 */
#ifndef VESK_HTTPD_INFO_USER_TOKENCHANGEPASSWORDHANDLER_H
#define VESK_HTTPD_INFO_USER_TOKENCHANGEPASSWORDHANDLER_H

#include "httpd/InterfaceHttp.h"

class TokenDB;

// POST "/api/v1/info/user/changePassword" {"user", "oldpass", "newpass"}.
class TokenChangePasswordHandler : public InterfaceHttp {
public:
    TokenChangePasswordHandler();
    int handleGet(std::string& reply) override;
    int handlePost(const std::string& body, std::string& reply) override;

private:
    // Obtained from TokenDB::getInstance in the constructor and not freed here.
    TokenDB* _tokenDb;
};

#endif
