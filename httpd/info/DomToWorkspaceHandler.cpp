/*
 * GET reads the stored workspace and wraps it as one JSON text member; POST takes the same member
 * back and gives it to the store through a callback.
 */
#include "httpd/info/DomToWorkspaceHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "httpd/info/SaveTextMember.h"
#include "records/JsonString.h"

int DomToWorkspaceHandler::handleGet(std::string& reply)
{
    std::string workspace;
    _client->getHttpdInfoStore()->readBlocklyWorkSpace(workspace);
    JsonString json;
    json.setStringKey("workspace");
    json.setString(workspace);
    json.toJson(reply);
    return 0;
}

int DomToWorkspaceHandler::handlePost(const std::string& body, std::string& reply)
{
    HttpdInfoStore* store = _client->getHttpdInfoStore();
    // The callback runs before this call returns, so capturing the plain store pointer by value is
    // enough.
    saveTextMember(
        body, "workspace", [store](const std::string& text) { return store->writeBlocklyWorkSpace(text); },
        reply);
    // A failed save is told in the reply; the return value is 0 either way.
    return 0;
}
