/*
 * POST passes the body to saveTextMember, which is given the member name and a callback that
 * writes the text to the store.
 */
#include "httpd/info/WorkspaceToCodeHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"
#include "httpd/info/SaveTextMember.h"

int WorkspaceToCodeHandler::handlePost(const std::string& body, std::string& reply)
{
    // The callback captures this pointer by value, so it does not depend on the handler object.
    HttpdInfoStore* store = _client->getHttpdInfoStore();
    saveTextMember(
        body, "veskScript", [store](const std::string& text) { return store->writeInterpreterScript(text); },
        reply);
    return 0;
}
