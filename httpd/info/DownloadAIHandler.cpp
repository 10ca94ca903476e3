/*
 * GET lets the store write straight into the reply, with no JSON wrapping here.
 */
#include "httpd/info/DownloadAIHandler.h"

#include "central/DbusManagerClient.h"
#include "central/HttpdInfoStore.h"

int DownloadAIHandler::handleGet(std::string& reply)
{
    _client->getHttpdInfoStore()->exportInterpreterScriptAS(reply);
    return 0;
}
