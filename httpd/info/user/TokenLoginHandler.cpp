/*
 * Reads the user and password from the body, asks the token database for a token and answers with
 * a return-code record.
 */
#include "httpd/info/user/TokenLoginHandler.h"

#include "httpd/TokenDB.h"
#include "httpd/info/user/BodyFields.h"
#include "records/JsonReturnCode.h"

TokenLoginHandler::TokenLoginHandler()
    : _tokenDb(TokenDB::getInstance())
{
}

int TokenLoginHandler::handleGet(std::string& /*reply*/)
{
    return 0;
}

int TokenLoginHandler::handlePost(const std::string& body, std::string& reply)
{
    auto fields = readBodyFields(body, { "user", "pass" });
    std::string token;
    _tokenDb->login(fields["user"], fields["pass"], token);
    JsonReturnCode result;
    // Success is judged by the token alone: it starts empty, so a login that fills nothing in is
    // refused.
    if (!token.empty()) {
        result.setReturnCode(kReturnCodeOk);
        // The token travels in the name field of the record, where a refusal carries a text ID.
        result.setReturnCodeName(token);
    } else {
        result.setReturnCode(kReturnCodeRefused);
        result.setReturnCodeName("Text_id_login_0006");
    }
    result.toJson(reply);
    return 0;
}
