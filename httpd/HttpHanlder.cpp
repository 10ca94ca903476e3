/*
 * Takes one API request from its path to an HTTP status and a reply text. processRequest looks the
 * path up in the route table and takes either the token branch or the open branch; both create the
 * route's handler, run it once and drop it. The token branch first checks the caller's token
 * against TokenDB, while the open branch wraps the login path in the lock-out. That lock-out is
 * the one state shared between requests, since the dispatcher itself lives for a single request.
 */
#include "httpd/HttpHanlder.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "common/Logger.h"
#include "common/VeskEnvironment.h"
#include "httpd/ApiRoutes.h"
#include "httpd/InterfaceHttp.h"
#include "httpd/LoginLockout.h"
#include "httpd/TokenDB.h"
#include "records/JsonReturnCode.h"

#include <cctype>

namespace {

const char kLoginPath[] = "/api/v1/info/user/login";
const long kDisableLoginMillis = 60000;

bool isNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Any other method runs nothing and leaves the reply empty; the status is still 200.
void runMethod(InterfaceHttp& handler, const std::string& method, const std::string& body, std::string& reply)
{
    if (method == "GET")
        handler.handleGet(reply);
    else if (method == "POST")
        handler.handlePost(body, reply);
}

} // namespace

HttpHanlder::HttpHanlder(DbusManagerClient* client)
    : _client(client)
{
    _client->getHttpdInfoStore()->getLoginPageEnabled(_loginPageEnabled);
}

LoginLockout& HttpHanlder::loginLockout()
{
    // Created on the first call and kept in a static, because a count held in the dispatcher would
    // be lost with each request.
    static LoginLockout lockout(
        std::chrono::milliseconds(VeskEnvironment::scaledMillis(kDisableLoginMillis)));
    return lockout;
}

int HttpHanlder::processRequest(const std::string& path, const std::string& method,
    const std::string& authorization, const std::string& body, std::string& reply)
{
    if (isTokenRequired(path))
        return processRequestWithToken(path, method, authorization, body, reply);
    return processRequestWithoutToken(path, method, authorization, body, reply);
}

bool HttpHanlder::isTokenRequired(const std::string& path)
{
    const ApiRoute* route = ApiRoutes::find(path);
    // An unknown path counts as needing a token, so without a valid one it answers 401 and not 404
    // while the login page is on. It also keeps unknown paths out of processRequestWithoutToken,
    // which uses its route without a null test.
    return route == nullptr || route->tokenRequired;
}

int HttpHanlder::processRequestWithToken(const std::string& path, const std::string& method,
    const std::string& authorization, const std::string& body, std::string& reply)
{
    if (_loginPageEnabled && !checkAccessToken(authorization)) {
        VESK_LOG_INFO("processRequestWithToken::UNAUTHARIZER\n");
        return 401;
    }
    const ApiRoute* route = ApiRoutes::find(path);
    if (route == nullptr)
        return 404;
    std::unique_ptr<InterfaceHttp> handler = route->create(_client);
    _client->signalWebServerUserIsLoggedIn();
    runMethod(*handler, method, body, reply);
    // The reply may carry settings such as passphrases: only its size is logged.
    if (method == "GET")
        VESK_LOG_INFO("processRequestWithToken::response=[%zu bytes]\n", reply.size());
    return 200;
}

int HttpHanlder::processRequestWithoutToken(const std::string& path, const std::string& method,
    const std::string& /*authorization*/, const std::string& body, std::string& reply)
{
    const ApiRoute* route = ApiRoutes::find(path);
    bool isLogin = path == kLoginPath;
    LoginLockout& lockout = loginLockout();
    // Tested before the handler runs, so an attempt during a lock neither checks the password nor
    // counts as a further failure.
    if (isLogin && lockout.isLocked()) {
        reply = makeReturnCodeResponse(kReturnCodeRefused, "Text_id_login_0009");
        return 200;
    }
    std::unique_ptr<InterfaceHttp> handler = route->create(_client);
    runMethod(*handler, method, body, reply);
    if (isLogin) {
        // The handler's outcome is visible only in its reply, so the reply is parsed again. Every
        // code but kReturnCodeOk counts as a failure, kReturnCodeBadBody included.
        JsonReturnCode result;
        result.parse(reply);
        if (result.getReturnCode() == kReturnCodeOk)
            lockout.recordSuccess();
        else
            lockout.recordFailure();
    }
    return 200;
}

bool HttpHanlder::checkAccessToken(const std::string& authorization)
{
    std::map<std::string, std::string> cookies;
    if (parseCookies(authorization, cookies) != 0)
        return false;
    std::string token;
    auto found = cookies.find("access-token");
    if (found == cookies.end())
        VESK_LOG_INFO("Cookie does not contain access-token.\n");
    else
        token = found->second;
    return TokenDB::getInstance()->isTokenValid(token);
}

int HttpHanlder::parseCookies(const std::string& text, std::map<std::string, std::string>& out)
{
    out.clear();
    if (text.empty())
        return -1;
    // The pairs that "((?:\w|-)+)=([^;]*)" finds, one search after another.
    bool found = false;
    // Example: in "Bearer a=1; b=x=y" the word "Bearer" is skipped because a blank follows it,
    // then a gets "1" and b gets "x=y", as a value ends only at ";" or at the end of the text.
    size_t i = 0;
    while (i < text.size()) {
        if (!isNameChar(text[i])) {
            ++i;
            continue;
        }
        size_t nameEnd = i;
        while (nameEnd < text.size() && isNameChar(text[nameEnd]))
            ++nameEnd;
        if (nameEnd == text.size() || text[nameEnd] != '=') {
            i = nameEnd;
            continue;
        }
        size_t valueEnd = text.find(';', nameEnd + 1);
        if (valueEnd == std::string::npos)
            valueEnd = text.size();
        out[text.substr(i, nameEnd - i)] = text.substr(nameEnd + 1, valueEnd - nameEnd - 1);
        found = true;
        i = valueEnd;
    }
    if (!found) {
        VESK_LOG_ERROR("Error parsing raw cookie.\n");
        return -2;
    }
    return 0;
}
