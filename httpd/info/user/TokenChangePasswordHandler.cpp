/*
 * Passes the three fields of the body to the token database and translates its result code into a
 * return code and a text ID for the client. The method returns 0 in each case, so the outcome is
 * found only in the reply.
 */
#include "httpd/info/user/TokenChangePasswordHandler.h"

#include "httpd/TokenDB.h"
#include "httpd/info/user/BodyFields.h"

TokenChangePasswordHandler::TokenChangePasswordHandler()
    : _tokenDb(TokenDB::getInstance())
{
}

int TokenChangePasswordHandler::handleGet(std::string& /*reply*/)
{
    return 0;
}

int TokenChangePasswordHandler::handlePost(const std::string& body, std::string& reply)
{
    // Missing members arrive as empty texts, so judging them is left to changePassword.
    auto fields = readBodyFields(body, { "user", "oldpass", "newpass" });
    switch (_tokenDb->changePassword(fields["user"], fields["oldpass"], fields["newpass"])) {
    case 0:
        reply = makeReturnCodeResponse(kReturnCodeOk, "Text_id_httpd_001");
        break;
    case -1:
        reply = makeReturnCodeResponse(kReturnCodeRefused, "Text_id_httpd_002");
        break;
    case -2:
        reply = makeReturnCodeResponse(kReturnCodeRefused, "Text_id_httpd_003");
        break;
    // Takes every result other than 0, -1 and -2, so each outcome gets a reply.
    default:
        reply = makeReturnCodeResponse(kReturnCodeRefused, "Text_id_httpd_004");
        break;
    }
    return 0;
}
