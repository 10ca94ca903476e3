/*
 * Takes the token from the body and has the token database end it.
 */
#include "httpd/info/user/TokenLogoutHandler.h"

#include "httpd/TokenDB.h"
#include "httpd/info/user/BodyFields.h"

TokenLogoutHandler::TokenLogoutHandler()
    : _tokenDb(TokenDB::getInstance())
{
}

int TokenLogoutHandler::handleGet(std::string& /*reply*/)
{
    return 0;
}

int TokenLogoutHandler::handlePost(const std::string& body, std::string& reply)
{
    auto fields = readBodyFields(body, { "access-token" });
    _tokenDb->logout(fields["access-token"]);
    // The same reply is sent whether or not the token was known, as the database's answer is not
    // looked at.
    reply = "{\"return\":\"Logged out\"}";
    return 0;
}
