/*
 * Reads and writes two security switches kept in the same store. GET copies them into a JSON
 * record; POST parses the same record and hands both values to the store.
 */
#include "httpd/info/SecurityHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "records/JsonSecuritySettings.h"

SecurityHandler::SecurityHandler(DbusManagerClient* client)
    : _client(client)
{
}

int SecurityHandler::handleGet(std::string& reply)
{
    HttpdInfoStore* httpd = _client->getHttpdInfoStore();
    // Each switch is reported as off if its getter sets nothing.
    bool loginPage = false;
    bool https = false;
    httpd->getLoginPageEnabled(loginPage);
    httpd->getPortalHttpsEnabled(https);
    JsonSecuritySettings settings;
    settings.setLoginPageEnable(loginPage);
    settings.setPortalHttpsEnabled(https);
    settings.toJson(reply);
    return 0;
}

int SecurityHandler::handlePost(const std::string& body, std::string& reply)
{
    if (body.empty())
        return 0;
    // A missing member would switch the login page off unasked: both must
    // be given.
    JsonSecuritySettings settings;
    // A nonzero result is also the return value, so the caller gets it next to the error reply.
    // Returning here keeps a rejected body from reaching either setter.
    int result = settings.parse(body);
    if (result != 0) {
        reply = makeReturnCodeResponse(kReturnCodeBadBody, "json format");
        return result;
    }
    HttpdInfoStore* httpd = _client->getHttpdInfoStore();
    httpd->setPortalHttpsEnabled(settings.getPortalHttpsEnabled());
    httpd->setLoginPageEnabled(settings.getLoginPageEnable());
    return 0;
}
